#pragma once

#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillery {

// The lexical class of a token: what title case, sentence case and the number scans look at.
enum class LexicalClass {
    Word,               // holds an Alphabetic character: "don't", "3rd", "0x1A", "e\u0301", "日本"
    Number,             // holds a decimal digit (Nd) and nothing Alphabetic: "42", "1,234.56", "12.5"
    Whitespace,         // starts with a White_Space character: blanks, tabs, line breaks
    SentenceTerminator, // ".", "!" or "?"
    Dash,               // dash punctuation (Pd): "-", "–", "—"
    OpenParenthesis,    // opening punctuation (Ps): "(", "[", "{"
    CloseParenthesis,   // closing punctuation (Pe)
    OpenQuote,          // initial quotes (Pi), and an ASCII quote at the start or after Whitespace
    CloseQuote,         // final quotes (Pf), and an ASCII quote anywhere else
    Punctuation,        // any other punctuation (P*)
    Other,              // the rest: symbols, emoji, controls, lone marks
};

// The class's name as written above ("Word", "SentenceTerminator"...), for diagnostic lines.
const char* lexicalClassName(LexicalClass lexicalClass);

struct LexicalToken {
    LexicalClass lexicalClass = LexicalClass::Other;
    qsizetype start = 0; // UTF-16 offsets into the tokenized text
    qsizetype end = 0;
    QStringView text;    // the text between start and end
};

// Cuts a text into tokens by ICU's word boundaries (root locale) and tags every token with its
// lexical class, so the tokens tile the text: concatenated in order they give it back, blanks and
// punctuation included. Word boundaries keep "1,234.56", "1.234,5", "12.5", "0x1A" and "don't"
// whole, and cut "-5", "+42" and "12:30" into sign, colon and digits.
//
// A token's class is decided by the first rule that holds: anything Alphabetic makes it a Word;
// else a decimal digit makes it a Number; else its first character decides (White_Space, the three
// sentence terminators, Pd, Ps, Pe, Pi, Pf, the ASCII quotes, other P*), and Other is what is left.
//
// Also: the sentences of a text (ICU's sentence boundaries) and its first word. Every operation
// takes time linear in the text. A tokenizer keeps its ICU iterators for reuse: make one per run
// (not per line) and use it on one thread; a visitor must not call back into the tokenizer that
// calls it. Texts longer than 2^31 − 1 units, which ICU cannot index, end in one Other token.
class LexicalTokenizer {
public:
    LexicalTokenizer();
    ~LexicalTokenizer();
    LexicalTokenizer(const LexicalTokenizer&) = delete;
    LexicalTokenizer& operator=(const LexicalTokenizer&) = delete;

    // Calls visit for each token of text, in order. An empty text has no token.
    void forEachToken(QStringView text, const std::function<void(const LexicalToken&)>& visit);
    std::vector<LexicalToken> tokens(QStringView text);

    // Calls visit for each sentence of text, in order. Sentences tile the text: each runs from one
    // sentence boundary to the next and keeps the blanks and line break that end it.
    void forEachSentence(QStringView text, const std::function<void(QStringView sentence)>& visit);

    // The first token of text that ICU's word rules mark as a word (letters, kana, ideographs or a
    // number); nothing when the text holds only blanks, punctuation and symbols.
    std::optional<LexicalToken> firstWord(QStringView text);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quillery
