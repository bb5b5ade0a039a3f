#include "actions/insert/TextActionTextGenerator.h"

#include "base/Environment.h"
#include "engine/RunContext.h"
#include "text/Lines.h"

#include <algorithm>
#include <array>
#include <random>

namespace quillery {

namespace {

constexpr std::array<QStringView, 249> kLoremWords = {
    u"alias", u"consequatur", u"aut", u"perferendis", u"sit", u"voluptatem", u"accusantium", u"doloremque",
    u"aperiam", u"eaque", u"ipsa", u"quae", u"ab", u"illo", u"inventore", u"veritatis", u"et", u"quasi",
    u"architecto", u"beatae", u"vitae", u"dicta", u"sunt", u"explicabo", u"aspernatur", u"aut", u"odit",
    u"aut", u"fugit", u"sed", u"quia", u"consequuntur", u"magni", u"dolores", u"eos", u"qui", u"ratione",
    u"voluptatem", u"sequi", u"nesciunt", u"neque", u"dolorem", u"ipsum", u"quia", u"dolor", u"sit", u"amet",
    u"consectetur", u"adipisci", u"velit", u"sed", u"quia", u"non", u"numquam", u"eius", u"modi", u"tempora",
    u"incidunt", u"ut", u"labore", u"et", u"dolore", u"magnam", u"aliquam", u"quaerat", u"voluptatem", u"ut",
    u"enim", u"ad", u"minima", u"veniam", u"quis", u"nostrum", u"exercitationem", u"ullam", u"corporis",
    u"nemo", u"enim", u"ipsam", u"voluptatem", u"quia", u"voluptas", u"sit", u"suscipit", u"laboriosam",
    u"nisi", u"ut", u"aliquid", u"ex", u"ea", u"commodi", u"consequatur", u"quis", u"autem", u"vel", u"eum",
    u"iure", u"reprehenderit", u"qui", u"in", u"ea", u"voluptate", u"velit", u"esse", u"quam", u"nihil",
    u"molestiae", u"et", u"iusto", u"odio", u"dignissimos", u"ducimus", u"qui", u"blanditiis", u"praesentium",
    u"laudantium", u"totam", u"rem", u"voluptatum", u"deleniti", u"atque", u"corrupti", u"quos", u"dolores",
    u"et", u"quas", u"molestias", u"excepturi", u"sint", u"occaecati", u"cupiditate", u"non", u"provident",
    u"sed", u"ut", u"perspiciatis", u"unde", u"omnis", u"iste", u"natus", u"error", u"similique", u"sunt",
    u"in", u"culpa", u"qui", u"officia", u"deserunt", u"mollitia", u"animi", u"id", u"est", u"laborum", u"et",
    u"dolorum", u"fuga", u"et", u"harum", u"quidem", u"rerum", u"facilis", u"est", u"et", u"expedita",
    u"distinctio", u"nam", u"libero", u"tempore", u"cum", u"soluta", u"nobis", u"est", u"eligendi", u"optio",
    u"cumque", u"nihil", u"impedit", u"quo", u"porro", u"quisquam", u"est", u"qui", u"minus", u"id", u"quod",
    u"maxime", u"placeat", u"facere", u"possimus", u"omnis", u"voluptas", u"assumenda", u"est", u"omnis",
    u"dolor", u"repellendus", u"temporibus", u"autem", u"quibusdam", u"et", u"aut", u"consequatur", u"vel",
    u"illum", u"qui", u"dolorem", u"eum", u"fugiat", u"quo", u"voluptas", u"nulla", u"pariatur", u"at",
    u"vero", u"eos", u"et", u"accusamus", u"officiis", u"debitis", u"aut", u"rerum", u"necessitatibus",
    u"saepe", u"eveniet", u"ut", u"et", u"voluptates", u"repudiandae", u"sint", u"et", u"molestiae", u"non",
    u"recusandae", u"itaque", u"earum", u"rerum", u"hic", u"tenetur", u"a", u"sapiente", u"delectus", u"ut",
    u"aut", u"reiciendis", u"voluptatibus", u"maiores", u"doloribus", u"asperiores", u"repellat",
};

constexpr QStringView kCharacterAlphabet = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// A bound pair as the generator takes it: negative bounds count as 0, swapped ones are put in order.
struct Range {
    qint64 fewest;
    qint64 most;

    Range(qint64 a, qint64 b)
    {
        a = std::max<qint64>(a, 0);
        b = std::max<qint64>(b, 0);
        fewest = std::min(a, b);
        most = std::max(a, b);
    }
};

// The longest word of the list.
constexpr qint64 kLongestWord = std::ranges::max(kLoremWords, {}, &QStringView::size).size();

// Writes generated text into one output, checking the output limit before each append; once an
// append would pass it, nothing more is written and overLimit() tells so. Without an output it
// only counts: the same draws, the same sizes, nothing written.
class Generator {
public:
    Generator(std::mt19937_64& engine, QString* out, OutputLimit limit) : engine_(engine), out_(out), limit_(limit) {}

    bool overLimit() const { return overLimit_; }

    // Whether count more pieces of at least unitsEach units still fit; if not, the generation ends.
    bool reserve(qint64 count, qint64 unitsEach)
    {
        if (!overLimit_ && !limit_.fits(count, unitsEach, size_))
            overLimit_ = true;
        return !overLimit_;
    }

    void append(QStringView text)
    {
        if (overLimit_ || !limit_.fits(size_ + text.size())) {
            overLimit_ = true;
            return;
        }
        size_ += text.size();
        if (out_)
            *out_ += text;
    }

    qint64 draw(Range range) { return std::uniform_int_distribution<qint64>(range.fewest, range.most)(engine_); }

    QStringView word()
    {
        return kLoremWords[std::uniform_int_distribution<std::size_t>(0, kLoremWords.size() - 1)(engine_)];
    }

    // count words, one space after each but the last, "." after the last, the first capitalized.
    // A sentence is at least two units per word.
    void sentence(Range words)
    {
        const qint64 count = draw(words);
        if (!reserve(count, 2))
            return;
        for (qint64 i = 0; i < count && !overLimit_; ++i) {
            const QStringView w = word();
            if (i == 0) {
                // The list is lower-case ASCII: capitalizing is upper-casing the first letter.
                const char16_t capital = w[0].toUpper().unicode();
                append(QStringView(&capital, 1));
                append(w.sliced(1));
            } else {
                append(w);
            }
            append(i + 1 < count ? u" " : u".");
        }
    }

    // Sentences joined by single spaces, without a line break of its own.
    void paragraph(Range sentences, Range words)
    {
        const qint64 count = draw(sentences);
        if (!reserve(count - 1, 1))
            return;
        for (qint64 i = 0; i < count && !overLimit_; ++i) {
            if (i > 0)
                append(u" ");
            sentence(words);
        }
    }

    // count characters of the 62-character alphabet; with breaking, lower case with spaces at the
    // running sums of the lengths of random words (each group but the first one shorter than its
    // word). Linear: the text is lower-cased once and each space set in place.
    void characters(qint64 count, bool breaking)
    {
        if (!reserve(count, 1))
            return;
        if (!out_) {
            // Only counting: the length is count whatever is drawn, and no later length depends
            // on these draws.
            size_ += count;
            return;
        }
        QString block(count, Qt::Uninitialized);
        std::uniform_int_distribution<qsizetype> pick(0, kCharacterAlphabet.size() - 1);
        for (QChar& c : block)
            c = kCharacterAlphabet[pick(engine_)];
        if (breaking) {
            for (QChar& c : block)
                c = c.toLower();
            for (qint64 position = 0; position < count;) {
                position += word().size();
                if (position < count)
                    block[position] = u' ';
            }
        }
        append(block);
    }

private:
    std::mt19937_64& engine_;
    QString* out_;
    OutputLimit limit_;
    qint64 size_ = 0;
    bool overLimit_ = false;
};

} // namespace

std::span<const QStringView> loremWords() { return kLoremWords; }

TextActionTextGenerator::TextActionTextGenerator() : TextActionWithOptions(kind, displayName(kind)) {}

namespace {

// The longest output the options can give around text, as a double so that no product of bounds
// overflows.
double mostUnits(const TextActionTextGeneratorOptions& o, const QString& text)
{
    const double count = double(o.numberOfElements);
    const double wordUnits = double(kLongestWord + 1); // a word and the space or "." after it
    const double newLine = o.newLineAfterEveryItem ? 1 : 0;
    const double sentence = double(Range(o.minWordPerSentence, o.maxWordPerSentence).most) * wordUnits;
    const double paragraph =
        double(Range(o.minSentencesPerParagraph, o.maxSentencesPerParagraph).most) * (sentence + 1);
    if (o.positionType == TextGeneratorPositionType::everyLine
        && (o.generatorType == TextGeneratorType::characters || o.generatorType == TextGeneratorType::words)) {
        const double perLine = o.generatorType == TextGeneratorType::characters ? count : count * wordUnits;
        return double(text.size()) + double(lineCount(text)) * (perLine + 1);
    }
    switch (o.generatorType) {
    case TextGeneratorType::paragraph:
        return double(text.size()) + 1 + count * (paragraph + 1 + newLine);
    case TextGeneratorType::sentence:
        return double(text.size()) + 1 + count * (sentence + 1 + newLine);
    case TextGeneratorType::words:
        return double(text.size()) + 1 + count * (wordUnits + newLine);
    case TextGeneratorType::characters:
        break;
    }
    return double(text.size()) + 1 + count;
}

// Generates the options' text around text into the generator.
void generate(Generator& generator, const TextActionTextGeneratorOptions& o, const QString& text)
{
    using Type = TextGeneratorType;
    using Position = TextGeneratorPositionType;
    const qint64 count = o.numberOfElements;

    if (o.positionType == Position::everyLine && (o.generatorType == Type::characters || o.generatorType == Type::words)) {
        // Each line gets a fresh block of characters after its text, or is replaced by count words.
        const qsizetype lines = lineCount(text);
        const bool characters = o.generatorType == Type::characters;
        if (!generator.reserve(lines, characters ? count : count * 2))
            return;
        bool first = true;
        forEachLine(text, [&](QStringView line) {
            if (!first)
                generator.append(u"\n");
            first = false;
            if (characters) {
                generator.append(line);
                generator.characters(count, o.breakCharactersInWords);
                return;
            }
            for (qint64 i = 0; i < count && !generator.overLimit(); ++i) {
                generator.append(generator.word());
                generator.append(u" ");
            }
        });
        return;
    }

    if (o.positionType == Position::asNewLine) {
        generator.append(text);
        generator.append(u"\n");
    } else if (o.positionType == Position::onLastLine) {
        generator.append(text);
    }

    const Range words(o.minWordPerSentence, o.maxWordPerSentence);
    const Range sentences(o.minSentencesPerParagraph, o.maxSentencesPerParagraph);
    if (o.generatorType == Type::characters) {
        generator.characters(count, o.breakCharactersInWords);
    } else if (generator.reserve(count, (o.generatorType == Type::words ? 2 : 1) + (o.newLineAfterEveryItem ? 1 : 0))) {
        for (qint64 i = 0; i < count && !generator.overLimit(); ++i) {
            switch (o.generatorType) {
            case Type::paragraph:
                generator.paragraph(sentences, words);
                generator.append(u"\n");
                break;
            case Type::sentence:
                generator.sentence(words);
                generator.append(u" ");
                break;
            case Type::words:
            case Type::characters:
                generator.append(generator.word());
                generator.append(u" ");
                break;
            }
            if (o.newLineAfterEveryItem)
                generator.append(u"\n");
        }
    }

    if (o.positionType == Position::firstLine) {
        generator.append(u"\n");
        generator.append(text);
    }
}

} // namespace

QString TextActionTextGenerator::transform(const QString& text, const RunContext& context)
{
    const TextActionTextGeneratorOptions o = options();
    if (o.numberOfElements < 1)
        return text;
    // Every item writes at least one unit: so many cannot fit, and are not even started.
    if (!context.outputLimit().fits(o.numberOfElements))
        return context.reachedLimit(StepLimit::output, text);

    std::mt19937_64 engine = context.environment().random->engineForRun();
    // When only the drawn lengths tell whether the output fits, they are drawn first with a copy of
    // the engine, counting only: an output past the limit is refused before any of it is written,
    // and one within it is then written with the very same draws.
    const OutputLimit limit = context.outputLimit();
    if (!limit.fits(qint64(std::min(mostUnits(o, text), double(limit.units()) + 1)))) {
        std::mt19937_64 counted = engine;
        Generator counting(counted, nullptr, limit);
        generate(counting, o, text);
        if (counting.overLimit())
            return context.reachedLimit(StepLimit::output, text);
    }
    QString out;
    Generator generator(engine, &out, limit);
    generate(generator, o, text);
    return generator.overLimit() ? context.reachedLimit(StepLimit::output, text) : out;
}

} // namespace quillery
