/*
 * Turns the single document of a YAML stream into the text that json::write's pretty layout gives
 * for it, and converts loaded nodes into JSON values. writeJsonText hands loadDocument a
 * PrettyJsonSink. An unanchored top-level sequence, and any unanchored sequence whose parent is
 * streamed, reaches the sink as open, element and close calls, and each element is converted by
 * toJson and written at once. In that case the root stays default-constructed and the sink's flags
 * decide the outcome. Any other root is loaded whole, then converted, freed and written in one
 * call.
 */
#include "formats/yaml/YAMLJson.h"

#include "base/Utf8.h"
#include "formats/yaml/YAMLLoader.h"

#include <cmath>
#include <exception>
#include <string>

namespace quillery::yaml {

namespace {

// The JSON text of the sequences the loader hands over, in json::write's pretty layout: each
// element written alone and indented to its depth (a line break of written JSON is never inside a
// string, which escapes it). Past the unit limit nothing more is written, but the elements are still
// converted, so that a document without a JSON form says so.
class PrettyJsonSink : public SequenceSink {
public:
    explicit PrettyJsonSink(OutputLimit limit) : limit_(limit) {}

    // Called at depth 0 for the top-level sequence; a nested one is itself an element of the
    // sequence at depth - 1, so it first gets that parent's comma and line break before its own
    // bracket.
    void open(std::size_t depth) override
    {
        opened_ = true;
        if (depth > 0)
            beginElement(depth - 1);
        if (room(1))
            text_ += u'[';
        // The new sequence starts with no element, so close() writes "[]" for it if nothing
        // follows.
        empty_.push_back(true);
    }

    void element(Node&& node, std::size_t depth) override
    {
        beginElement(depth);
        // Once a refused value has been found nothing more is converted, since the outcome is
        // already settled as noJsonForm.
        if (noJsonForm_)
            return;
        const std::optional<json::Json> value = toJson(std::move(node));
        if (!value) {
            noJsonForm_ = true;
            // No part of the text will be returned, so it is dropped at once.
            text_.clear();
            return;
        }
        // room(0) charges nothing; it only tests the flags and the current length.
        if (!room(0))
            return;
        // The element is written alone, with only the units still free after the current text as
        // its limit, so the writer stops as soon as the whole would pass the limit.
        const LimitedText<QByteArray> written = json::write(*value, {.pretty = true}, limit_.after(text_.size()));
        // Without text the writer either passed that limit or met a value it cannot write; the
        // second also means the document has no JSON form.
        if (!written.text) {
            if (written.passedLimit)
                passedLimit_ = true;
            else
                noJsonForm_ = true;
            return;
        }
        const QString elementText = decodeUtf8Leniently(*written.text);
        // The writer lays the element out as if it stood at the top level, so every line after its
        // first is shifted by two spaces per level: an element of the top-level sequence (depth 0)
        // gets two more spaces on each following line, in line with the break beginElement wrote
        // before it.
        const QString indent = QString(qsizetype(2 * (depth + 1)), u' ');
        // This counts the element plus one indent per line break, which is exactly what the loop
        // below appends.
        if (!room(elementText.size() + elementText.count(u'\n') * indent.size()))
            return;
        qsizetype lineStart = 0;
        for (qsizetype lineEnd; (lineEnd = elementText.indexOf(u'\n', lineStart)) >= 0; lineStart = lineEnd + 1) {
            text_ += QStringView(elementText).sliced(lineStart, lineEnd + 1 - lineStart);
            text_ += indent;
        }
        text_ += QStringView(elementText).sliced(lineStart);
    }

    void close(std::size_t depth) override
    {
        // A sequence with elements puts its bracket on a new line at its own depth's indent, so
        // the top-level one ends with a line break and a bare "]"; an empty one stays "[]".
        const bool wasEmpty = empty_.back();
        empty_.pop_back();
        if (!wasEmpty)
            newline(depth);
        if (room(1))
            text_ += u']';
    }

    bool opened() const { return opened_; }
    bool noJsonForm() const { return noJsonForm_; }
    bool passedLimit() const { return passedLimit_; }
    QString take() { return std::move(text_); }

private:
    // Whether units more may be written: false once the document is known to have no JSON form or
    // would pass the limit.
    bool room(qsizetype units)
    {
        if (noJsonForm_ || passedLimit_)
            return false;
        if (!limit_.fitsMore(text_.size(), units))
            passedLimit_ = true;
        return !passedLimit_;
    }

    void beginElement(std::size_t depth)
    {
        // empty_ is indexed by depth; depth here is that of the sequence receiving the element,
        // not the element's own.
        const bool first = empty_[depth];
        empty_[depth] = false;
        if (!first && room(1))
            text_ += u',';
        newline(depth + 1);
    }

    void newline(std::size_t level)
    {
        // The break and its 2 * level spaces are checked as one, so a line break is never written
        // without its indent.
        if (!room(1 + 2 * qsizetype(level)))
            return;
        text_ += u'\n';
        text_.append(QString(qsizetype(2 * level), u' '));
    }

    QString text_;
    OutputLimit limit_;
    std::vector<bool> empty_; // per open sequence: no element written yet
    bool opened_ = false;
    bool noJsonForm_ = false;
    bool passedLimit_ = false;
};

} // namespace

// Consumes the node: texts and keys are moved out, and each sequence or mapping is emptied once it
// is converted. A refusal at any depth discards everything converted so far and gives nothing for
// the whole node.
std::optional<json::Json> toJson(Node&& node)
{
    struct Visitor {
        std::optional<json::Json> operator()(std::monostate) const { return json::Json(nullptr); }
        std::optional<json::Json> operator()(bool b) const { return json::Json(b); }
        std::optional<json::Json> operator()(std::int64_t i) const { return json::Json(i); }
        std::optional<json::Json> operator()(double d) const
        {
            // NaN and the infinities are refused, as JSON has no number for them.
            if (!std::isfinite(d))
                return std::nullopt;
            return json::Json(d);
        }
        std::optional<json::Json> operator()(std::string& text) const { return json::Json(std::move(text)); }
        std::optional<json::Json> operator()(Bytes&) const { return std::nullopt; }
        std::optional<json::Json> operator()(Timestamp&) const { return std::nullopt; }
        std::optional<json::Json> operator()(Sequence& sequence) const
        {
            json::Json array = json::Json::array();
            auto& elements = array.get_ref<json::Json::array_t&>();
            elements.reserve(sequence.size());
            for (Node& element : sequence) {
                std::optional<json::Json> converted = toJson(std::move(element));
                if (!converted)
                    return std::nullopt;
                elements.push_back(std::move(*converted));
            }
            // Freed as converted, so that the nodes and the values are not both held whole.
            Sequence().swap(sequence);
            return array;
        }
        std::optional<json::Json> operator()(Mapping& mapping) const
        {
            json::Json object = json::Json::object();
            // The loader leaves no two equal keys, so members are appended without a search.
            auto& members = object.get_ref<json::Json::object_t&>();
            members.reserve(mapping.size());
            for (MappingEntry& entry : mapping) {
                std::string* key = std::get_if<std::string>(&entry.key.storage());
                // Only a text key is accepted; a null, Bool, number or collection key makes the
                // whole mapping refused.
                if (!key)
                    return std::nullopt;
                std::optional<json::Json> converted = toJson(std::move(entry.value));
                if (!converted)
                    return std::nullopt;
                // Members keep the order the loader left them in.
                members.emplace_back(std::move(*key), std::move(*converted));
            }
            Mapping().swap(mapping);
            return object;
        }
    };
    return std::visit(Visitor{}, node.storage());
}

LimitedText<JsonText> writeJsonText(QByteArrayView utf8, OutputLimit limit)
{
    try {
        PrettyJsonSink sink(limit);
        LoadResult loaded = loadDocument(utf8, sink);
        switch (loaded.outcome) {
        case LoadResult::Outcome::failed:
            return {JsonText{JsonText::Outcome::failed, std::move(loaded.error), loaded.limit}};
        case LoadResult::Outcome::empty:
            return {JsonText{JsonText::Outcome::empty, {}}};
        case LoadResult::Outcome::document:
            break;
        }
        // A streamed top-level sequence never reaches the root, so when the sink was opened its
        // flags decide the result. noJsonForm is tested first, so a refused value wins over a
        // passed limit.
        if (sink.opened()) {
            if (sink.noJsonForm())
                return {JsonText{JsonText::Outcome::noJsonForm, {}}};
            if (sink.passedLimit())
                return LimitedText<JsonText>::overLimit();
            return {JsonText{JsonText::Outcome::written, sink.take()}};
        }
        // A scalar root has no JSON document form, even where toJson could convert it.
        if (!loaded.root.asMapping() && !loaded.root.asSequence())
            return {JsonText{JsonText::Outcome::noJsonForm, {}}};
        LimitedText<QByteArray> written;
        {
            std::optional<json::Json> converted = toJson(std::move(loaded.root));
            // The emptied nodes are released as soon as they are converted, and the values at the
            // end of this block, before the text is decoded.
            loaded.root = Node();
            if (converted)
                written = json::write(*converted, {.pretty = true}, limit);
        }
        // passedLimit must be tested before the missing text, since both cases leave the text
        // empty.
        if (written.passedLimit)
            return LimitedText<JsonText>::overLimit();
        if (!written.text)
            return {JsonText{JsonText::Outcome::noJsonForm, {}}};
        return {JsonText{JsonText::Outcome::written, decodeUtf8Leniently(*written.text)}};
    } catch (const std::exception&) {
        return {JsonText{JsonText::Outcome::failed, QStringLiteral("YAML error: out of memory")}};
    }
}

} // namespace quillery::yaml
