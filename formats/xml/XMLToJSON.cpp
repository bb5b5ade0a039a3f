#include "formats/xml/XMLToJSON.h"

#include "formats/xml/XMLSaxReader.h"
#include "text/CharacterSets.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillery::xml {

namespace {

using json::Json;

// The scalar of the UTF-8 sequence text[begin, end); libxml2 hands out well-formed UTF-8 only.
char32_t decodeScalar(const std::string& text, std::size_t begin, std::size_t end)
{
    const auto byte = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(text[i])); };
    const std::size_t length = end - begin;
    if (length == 2)
        return ((byte(begin) & 0x1F) << 6) | (byte(begin + 1) & 0x3F);
    if (length == 3)
        return ((byte(begin) & 0x0F) << 12) | ((byte(begin + 1) & 0x3F) << 6) | (byte(begin + 2) & 0x3F);
    if (length == 4)
        return ((byte(begin) & 0x07) << 18) | ((byte(begin + 1) & 0x3F) << 12) | ((byte(begin + 2) & 0x3F) << 6) |
               (byte(begin + 3) & 0x3F);
    return byte(begin);
}

// The end of text[begin, end) without its trailing white space (what "\s" matches).
std::size_t endWithoutTrailingSpace(const std::string& text, std::size_t begin, std::size_t end)
{
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        if (!isRegexWhitespace(decodeScalar(text, start, end)))
            break;
        end = start;
    }
    return end;
}

// The members of an element's object as they arrive. A name that comes again turns its member into
// an array at the first one's place. Values are strings and objects, so an array is always such a
// merge.
class Members {
public:
    void add(std::string_view name, Json value)
    {
        if (const std::optional<std::size_t> found = find(name)) {
            Json& existing = entries_[*found].second;
            if (!existing.is_array()) {
                Json merged = Json::array();
                merged.push_back(std::move(existing));
                existing = std::move(merged);
            }
            existing.push_back(std::move(value));
            return;
        }
        entries_.emplace_back(std::string(name), std::move(value));
        if (index_)
            index_->emplace(entries_.back().first, entries_.size() - 1);
        else if (entries_.size() > kLinearSearchLimit)
            buildIndex();
    }

    std::size_t size() const { return entries_.size(); }

    // Moves the members into an object, with a "#text" member before the member at textPlace when
    // the text is not empty.
    void moveInto(Json::object_t& object, std::size_t textPlace, std::string& text)
    {
        // Names are unique here, so the members are appended without the object's own search.
        object.reserve(entries_.size() + 1);
        for (std::size_t i = 0; i <= entries_.size(); ++i) {
            if (i == textPlace && !text.empty())
                object.emplace_back("#text", std::move(text));
            if (i < entries_.size())
                object.emplace_back(std::move(entries_[i].first), std::move(entries_[i].second));
        }
        clear();
    }

    void clear()
    {
        entries_.clear();
        index_.reset();
    }

private:
    static constexpr std::size_t kLinearSearchLimit = 8;

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    using Index = std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>>;

    std::optional<std::size_t> find(std::string_view name) const
    {
        if (index_) {
            const auto found = index_->find(name);
            return found == index_->end() ? std::nullopt : std::optional<std::size_t>(found->second);
        }
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == name)
                return i;
        }
        return std::nullopt;
    }

    void buildIndex()
    {
        index_ = std::make_unique<Index>();
        for (std::size_t i = 0; i < entries_.size(); ++i)
            index_->emplace(entries_[i].first, i);
    }

    std::vector<std::pair<std::string, Json>> entries_;
    std::unique_ptr<Index> index_;
};

class JSONBuilder final : public SaxHandler {
public:
    void startElement(std::string_view name, std::span<const SaxAttribute> attributes) override
    {
        if (depth_ > 0)
            endRun(frames_[depth_ - 1]);
        if (frames_.size() == depth_)
            frames_.emplace_back();
        Frame& frame = frames_[depth_++];
        frame.name.assign(name);
        frame.members.clear();
        for (const SaxAttribute& attribute : attributes)
            frame.members.add(attribute.name, Json(std::string(attribute.value)));
        frame.attributeCount = attributes.size();
        frame.hasChildElements = false;
        frame.text.clear();
        frame.runStart = 0;
    }

    void endElement() override
    {
        if (depth_ == 0)
            return;
        Frame& frame = frames_[--depth_];
        endRun(frame);
        Json value = valueOf(frame);
        if (depth_ > 0) {
            Frame& parent = frames_[depth_ - 1];
            parent.hasChildElements = true;
            parent.members.add(frame.name, std::move(value));
        } else if (!document) {
            document = Json::object();
            document->get_ref<Json::object_t&>().emplace_back(std::move(frame.name), std::move(value));
        }
    }

    void characters(std::string_view text) override
    {
        if (depth_ > 0)
            frames_[depth_ - 1].text.append(text);
    }

    void cdata(std::string_view text) override
    {
        if (depth_ == 0)
            return;
        Frame& frame = frames_[depth_ - 1];
        endRun(frame);
        frame.text.append(text);
        frame.runStart = frame.text.size();
    }

    void otherMarkup() override
    {
        if (depth_ > 0)
            endRun(frames_[depth_ - 1]);
    }

    std::optional<Json> document;

private:
    struct Frame {
        std::string name;
        Members members; // attributes first, then child elements
        std::size_t attributeCount = 0;
        bool hasChildElements = false;
        // The text so far; text[runStart, end) is the run of character data not yet ended.
        std::string text;
        std::size_t runStart = 0;
    };

    // Markup ends the current run: its trailing white space and leading line breaks go.
    static void endRun(Frame& frame)
    {
        frame.text.resize(endWithoutTrailingSpace(frame.text, frame.runStart, frame.text.size()));
        std::size_t begin = frame.runStart;
        while (true) {
            if (frame.text.compare(begin, 1, "\n") == 0)
                begin += 1;
            else if (frame.text.compare(begin, 2, "\r\n") == 0)
                begin += 2;
            else
                break;
        }
        frame.text.erase(frame.runStart, begin - frame.runStart);
        frame.runStart = frame.text.size();
    }

    static Json valueOf(Frame& frame)
    {
        if (frame.attributeCount == 0 && !frame.hasChildElements)
            return frame.text.empty() ? Json::object() : Json(std::move(frame.text));
        Json object = Json::object();
        frame.members.moveInto(object.get_ref<Json::object_t&>(), frame.attributeCount, frame.text);
        return object;
    }

    // frames_[0, depth_) are the open elements; entries above keep their buffers for reuse.
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
};

} // namespace

XMLToJSONResult convertToJSON(QByteArrayView bytes, const ReadOptions& options)
{
    JSONBuilder builder;
    XMLToJSONResult result;
    result.error = readXML(bytes, builder, options, OtherMarkup::reported);
    if (!result.error)
        result.json = std::move(builder.document);
    return result;
}

} // namespace quillery::xml
