#include "JsonReader.h"

#include "DecodingError.h"
#include "SimdjsonResult.h"

#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;
using simdjson::ondemand::json_type;

namespace {

void checkAtEnd(simdjson::ondemand::document &document)
{
    // Anything left after the top-level value (even a second value, or a NUL byte) is an error.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        throw simdjson::simdjson_error(simdjson::TRAILING_CONTENT);
}

// simdjson reports a truncated document and a misplaced comma alike; telling them apart
// makes the message useful when a transfer was cut short.
bool endsInsideContainer(QByteArrayView json)
{
    qsizetype depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth < 0)
                return false;
        }
    }
    return depth > 0;
}

bool startsWithValue(QByteArrayView json)
{
    for (const char c : json) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        return QByteArrayView("{[\"-0123456789tfn").contains(c);
    }
    return false;
}

struct ThreadBuffers
{
    // A rare huge document should not pin its buffers for the life of the thread.
    static constexpr qsizetype retainLimit = qsizetype(16) * 1024 * 1024;

    simdjson::ondemand::parser parser;
    std::unique_ptr<char[]> input;
    size_t inputCapacity = 0;

    // simdjson reads a little past the end of its input, so it reads a padded copy.
    simdjson::padded_string_view paddedCopy(QByteArrayView json)
    {
        const size_t size = size_t(json.size());
        if (inputCapacity < size + simdjson::SIMDJSON_PADDING) {
            inputCapacity = size + simdjson::SIMDJSON_PADDING;
            input = std::make_unique_for_overwrite<char[]>(inputCapacity);
        }
        if (size > 0) // an empty view may have no data at all
            std::memcpy(input.get(), json.data(), size);
        std::memset(input.get() + size, 0, simdjson::SIMDJSON_PADDING);
        return simdjson::padded_string_view(input.get(), size, inputCapacity);
    }

    void releaseIfLarge()
    {
        if (inputCapacity <= size_t(retainLimit) + simdjson::SIMDJSON_PADDING)
            return;
        parser = simdjson::ondemand::parser();
        input.reset();
        inputCapacity = 0;
    }
};

// Runs releaseIfLarge() however the read ends.
class ReleaseIfLarge
{
public:
    explicit ReleaseIfLarge(ThreadBuffers &buffers)
        : m_buffers(buffers)
    { }
    ~ReleaseIfLarge() { m_buffers.releaseIfLarge(); }
    ReleaseIfLarge(const ReleaseIfLarge &) = delete;
    ReleaseIfLarge &operator=(const ReleaseIfLarge &) = delete;

private:
    ThreadBuffers &m_buffers;
};

// Walks the entire document without decoding anything; throws simdjson_error if it is not
// valid JSON.
void validate(simdjson::ondemand::parser &parser, simdjson::padded_string_view padded)
{
    simdjson::ondemand::document document = check(parser.iterate(padded));
    switch (check(document.type())) {
    case json_type::object:
    case json_type::array: {
        simdjson::ondemand::value topLevel = check(document.get_value());
        JsonValue value(topLevel);
        value.skip();
        break;
    }
    case json_type::string:
        check(document.get_string());
        break;
    case json_type::boolean:
        check(document.get_bool());
        break;
    case json_type::null:
        if (!check(document.is_null()))
            throw simdjson::simdjson_error(simdjson::N_ATOM_ERROR);
        break;
    case json_type::number: {
        // A top-level number is not consumed by reading its token, so it must reach the end.
        const std::string_view token = check(document.raw_json_token());
        JsonValue::checkNumberToken(token);
        if (token.data() + token.size() != padded.data() + padded.size())
            throw simdjson::simdjson_error(simdjson::TRAILING_CONTENT);
        return;
    }
    }
    checkAtEnd(document);
}

// The message for a simdjson failure, as the decoders report it.
QString syntaxMessage(simdjson::error_code error, QByteArrayView json)
{
    QString reason;
    switch (error) {
    case simdjson::EMPTY:
        return u"the document is empty"_s;
    case simdjson::UTF8_ERROR:
        return u"the document is not valid UTF-8"_s;
    case simdjson::TAPE_ERROR:
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
        if (!startsWithValue(json))
            reason = u"it does not begin with a JSON value"_s;
        else if (endsInsideContainer(json))
            reason = u"it ends before every array and object is closed"_s;
        else
            reason = u"a comma, colon, key, bracket or brace is missing or misplaced"_s;
        break;
    case simdjson::UNCLOSED_STRING:
        reason = u"a string is not closed"_s;
        break;
    case simdjson::STRING_ERROR:
        reason = u"a string has an invalid escape sequence"_s;
        break;
    case simdjson::UNESCAPED_CHARS:
        reason = u"a string contains an unescaped control character"_s;
        break;
    case simdjson::NUMBER_ERROR:
    case simdjson::NUMBER_OUT_OF_RANGE:
        reason = u"a number is malformed"_s;
        break;
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
    case simdjson::INCORRECT_TYPE:
        reason = u"a value is not a string, number, object, array, true, false or null"_s;
        break;
    case simdjson::TRAILING_CONTENT:
        reason = u"something follows the top-level value"_s;
        break;
    case simdjson::DEPTH_ERROR:
        reason = u"it is nested too deeply"_s;
        break;
    case simdjson::CAPACITY:
    case simdjson::MEMALLOC:
        reason = u"it is too large"_s;
        break;
    default:
        reason = QString::fromLatin1(simdjson::error_message(error));
        break;
    }
    return u"the document is not valid JSON (%1)"_s.arg(reason);
}

// One parser and input buffer per thread, reused: their memory (about six bytes per byte
// of input) is then allocated and faulted in once rather than on every decode, which
// dominates the cost of a large document. Pool threads that go idle exit, and their
// buffers with them.
ThreadBuffers &threadBuffers()
{
    thread_local ThreadBuffers buffers;
    return buffers;
}

void readPadded(simdjson::ondemand::parser &parser, simdjson::padded_string_view padded, QByteArrayView json,
                const std::function<void(JsonValue &topLevel)> &readTopLevel)
{
    try {
        try {
            simdjson::ondemand::document document = check(parser.iterate(padded));
            const json_type type = check(document.type());
            if (type != json_type::object)
                throw DecodingError(
                    u"expected an object at the top level, found %1"_s.arg(JsonValue::typeName(type)));
            simdjson::ondemand::value value = check(document.get_value());
            JsonValue topLevel(value);
            readTopLevel(topLevel);
            checkAtEnd(document);
        } catch (const DecodingError &) {
            // A shape error stands only if the text is valid JSON all the way through.
            validate(parser, padded);
            throw;
        }
    } catch (const simdjson::simdjson_error &error) {
        throw DecodingError(syntaxMessage(error.error(), json));
    }
}

} // namespace

static_assert(JsonReader::inputPadding >= qsizetype(simdjson::SIMDJSON_PADDING));

void JsonReader::read(QByteArrayView json, const std::function<void(JsonValue &topLevel)> &readTopLevel,
                      qsizetype readablePadding)
{
    ThreadBuffers &buffers = threadBuffers();
    const ReleaseIfLarge release(buffers);
    // A large body that arrived with room after it is not copied again: the copy would
    // double the memory the document takes while it is decoded.
    const simdjson::padded_string_view padded = readablePadding >= qsizetype(simdjson::SIMDJSON_PADDING)
        ? simdjson::padded_string_view(json.data(), size_t(json.size()),
                                       size_t(json.size()) + size_t(readablePadding))
        : buffers.paddedCopy(json);
    readPadded(buffers.parser, padded, json, readTopLevel);
}
