/*
 * Reads simdjson values on demand for the decoders. Walking an object or array creates a
 * short-lived JsonValue for each child, linked to its parent, and passes it to a callback that
 * reads it or walks further down. The parent links cost little while reading succeeds and are
 * followed only to name the place of a failure. Since the parser checks a value fully only when it
 * is read, values nobody wants go through skip(). Shape errors are thrown as DecodingError, syntax
 * errors as simdjson_error.
 */
#include "JsonValue.h"

#include "DecodingError.h"
#include "SimdjsonResult.h"
#include "SnakeCaseKey.h"
#include "StringInterner.h"

#include <QList>

#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;
using simdjson::ondemand::json_type;

namespace {

QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Whether `byte` occurs in a short text, eight bytes at a time: the texts of a snapshot are a
// few dozen bytes, for which a call to memchr costs more than the search.
bool contains(std::string_view text, char byte)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    // The multiplication copies the byte into all eight positions: 0x5C becomes
    // 0x5C5C5C5C5C5C5C5C.
    const quint64 pattern = ones * quint8(byte);
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        quint64 word = 0;
        // memcpy allows a load from any address; a cast pointer would need alignment.
        std::memcpy(&word, text.data() + i, 8);
        word ^= pattern; // a zero byte where `byte` was
        // Subtracting one from a zero byte borrows and sets its high bit (0x00 becomes 0xFF),
        // while ~word drops bytes whose high bit was already set. A borrow can mark a neighbouring
        // byte wrongly, but only when a real zero byte caused it, so the yes or no is exact.
        if ((word - ones) & ~word & highs)
            return true;
    }
    for (; i < text.size(); ++i)
        if (text[i] == byte)
            return true;
    return false;
}

// A string value's text read in place from the document, when it has no escapes: no copy
// through the parser's string buffer, which for a large document is both the larger part
// of the time spent on strings and memory touched once. Stage one of the parser has
// already checked the whole document's UTF-8 and that no control character is unescaped.
std::optional<std::string_view> plainString(simdjson::ondemand::value &value)
{
    // This only looks at the token and does not consume it, so the caller can still use
    // get_string() when nothing is returned. The token may carry the white space that follows the
    // string, hence the trimming.
    std::string_view token = value.raw_json_token();
    while (!token.empty()
           && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
        token.remove_suffix(1);
    if (token.size() < 2 || token.front() != '"' || token.back() != '"')
        return std::nullopt;
    token = token.substr(1, token.size() - 2);
    // An escape has to be decoded into other bytes, so such a string is left to the parser.
    if (contains(token, '\\'))
        return std::nullopt;
    return token;
}

// The same for a key; the parser guarantees its closing quote.
std::optional<std::string_view> plainKey(simdjson::ondemand::field &field)
{
    const char *const start = reinterpret_cast<const char *>(field.key().raw());
    const char *end = start;
    // The scan has no length check and relies on the closing quote. A backslash ends it early, and
    // the caller then asks the parser for the unescaped key.
    while (*end != '"' && *end != '\\')
        ++end;
    if (*end != '"')
        return std::nullopt;
    return std::string_view(start, size_t(end - start));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

JsonValue::JsonValue(simdjson::ondemand::value &value)
    : m_value(value)
{ }

JsonValue::JsonValue(simdjson::ondemand::value &value, const JsonValue *parent, std::string_view name,
                     qsizetype index)
    : m_value(value)
    , m_parent(parent)
    , m_name(name)
    , m_index(index)
    , m_depth(parent->m_depth + 1)
{
    // The top level has depth 0, so a value at depth 512 is accepted and one at 513 throws. Every
    // child is built here, which also bounds the recursion of skip().
    if (m_depth > maxDepth)
        throw simdjson::simdjson_error(simdjson::DEPTH_ERROR);
}

QString JsonValue::typeName(json_type type)
{
    switch (type) {
    case json_type::object:
        return u"an object"_s;
    case json_type::array:
        return u"an array"_s;
    case json_type::string:
        return u"a string"_s;
    case json_type::number:
        return u"a number"_s;
    case json_type::boolean:
        return u"a boolean"_s;
    case json_type::null:
        return u"null"_s;
    }
    return u"an unknown value"_s;
}

json_type JsonValue::type()
{
    return check(m_value.type());
}

void JsonValue::expectNull()
{
    // A misspelt literal such as "nul" is reported as not valid JSON, not as a null.
    if (!check(m_value.is_null()))
        throw simdjson::simdjson_error(simdjson::N_ATOM_ERROR);
}

QString JsonValue::string(StringInterner *interner)
{
    const json_type found = type();
    if (found == json_type::string) {
        const std::optional<std::string_view> plain = plainString(m_value);
        // The view borrows its bytes from the document or from the parser's buffer, so it is
        // turned into a QString before returning.
        const std::string_view utf8 = plain ? *plain : check(m_value.get_string());
        return interner ? interner->get(utf8) : toQString(utf8);
    }
    // Null is a failure here as well, but a misspelt literal must first be reported as bad syntax.
    if (found == json_type::null)
        expectNull();
    failType("a string", found);
}

std::optional<QString> JsonValue::optionalString(StringInterner *interner)
{
    const json_type found = type();
    if (found == json_type::string) {
        const std::optional<std::string_view> plain = plainString(m_value);
        const std::string_view utf8 = plain ? *plain : check(m_value.get_string());
        return interner ? interner->get(utf8) : toQString(utf8);
    }
    if (found == json_type::null) {
        expectNull();
        return std::nullopt;
    }
    failType("a string", found);
}

std::optional<bool> JsonValue::optionalBool()
{
    const json_type found = type();
    if (found == json_type::boolean)
        return check(m_value.get_bool());
    if (found == json_type::null) {
        expectNull();
        return std::nullopt;
    }
    failType("a boolean", found);
}

std::optional<qint64> JsonValue::wholeNumber()
{
    if (type() != json_type::number) {
        // A value of another type is still walked, so broken JSON inside it throws instead of
        // passing as "no number".
        skip();
        return std::nullopt;
    }
    std::string_view token = m_value.raw_json_token();
    checkNumberToken(token);
    // The token is a checked number and so ends in a digit; only trailing white space is removed.
    while (!token.empty() && !isDigit(token.back()))
        token.remove_suffix(1);
    qint64 number = 0;
    // The limit is tested before multiplying, so nothing overflows. With 922337203685477580 read
    // so far, a next digit 7 gives exactly the largest qint64, while for 8 the bound drops to
    // 922337203685477579 and the result is empty.
    for (const char c : token) {
        // A sign, a fraction, an exponent, or more than a qint64 holds.
        if (!isDigit(c) || number > (std::numeric_limits<qint64>::max() - (c - '0')) / 10)
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

void JsonValue::forEachElement(FunctionRef<void(JsonValue &element)> readElement)
{
    forEachElement(nullptr, readElement);
}

void JsonValue::forEachElement(FunctionRef<void(qsizetype count)> reserve,
                               FunctionRef<void(JsonValue &element)> readElement)
{
    forEachElement(&reserve, readElement);
}

void JsonValue::forEachElement(const FunctionRef<void(qsizetype count)> *reserve,
                               FunctionRef<void(JsonValue &element)> readElement)
{
    const json_type found = type();
    if (found != json_type::array)
        failType("an array", found);
    simdjson::ondemand::array array = check(m_value.get_array());
    // Counting must come before the loop, while the array is still at its start.
    if (reserve)
        (*reserve)(qsizetype(check(array.count_elements())));
    qsizetype index = 0;
    for (auto elementResult : array) {
        JsonValue element(checkInPlace(elementResult), this, {}, index++);
        // The element lives only for this call, so the callback must not keep it. Unlike
        // forEachField, nothing is skipped on its behalf: it should read or skip() each element
        // itself.
        readElement(element);
    }
}

void JsonValue::forEachField(FunctionRef<bool(std::string_view key, JsonValue &value)> readField)
{
    const json_type found = type();
    if (found != json_type::object)
        failType("an object", found);
    simdjson::ondemand::object object = check(m_value.get_object());
    // One buffer serves all keys of the object, so a key may be overwritten by the next one; a
    // callback that needs it longer must copy it.
    std::string converted;
    for (auto fieldResult : object) {
        simdjson::ondemand::field &field = checkInPlace(fieldResult);
        const std::optional<std::string_view> plain = plainKey(field);
        const std::string_view raw = plain ? *plain : check(field.unescaped_key());
        const std::string_view key = contains(raw, '_') ? SnakeCaseKey::convert(raw, converted) : raw;
        // The index -1 marks a named field, which path() prints by name rather than as a position.
        JsonValue value(field.value(), this, key, -1);
        // Returning true promises that the callback has dealt with the value; it is not checked
        // again here.
        if (!readField(key, value))
            value.skip();
    }
}

void JsonValue::skip()
{
    switch (type()) {
    case json_type::object:
        // Refusing each field makes forEachField call skip() on it, so the two methods recurse
        // through the whole tree.
        forEachField([](std::string_view, JsonValue &) { return false; });
        break;
    case json_type::array:
        forEachElement([](JsonValue &element) { element.skip(); });
        break;
    case json_type::string:
        check(m_value.get_string());
        break;
    case json_type::number:
        checkNumberToken(m_value.raw_json_token());
        break;
    case json_type::boolean:
        check(m_value.get_bool());
        break;
    case json_type::null:
        expectNull();
        break;
    }
}

void JsonValue::failMissing(std::string_view field) const
{
    // This is called on the object that lacks the field, so path() names the container. At the top
    // level the path is empty and the message is just "version is missing".
    const QString name = toQString(field);
    const QString where = path();
    throw DecodingError(where.isEmpty() ? u"%1 is missing"_s.arg(name)
                                        : u"%1.%2 is missing"_s.arg(where, name));
}

void JsonValue::failType(const char *expected, json_type found) const
{
    const QString where = path();
    const QString what = QString::fromLatin1(expected);
    if (where.isEmpty())
        throw DecodingError(u"expected %1 at the top level, found %2"_s.arg(what, typeName(found)));
    throw DecodingError(u"%1: expected %2, found %3"_s.arg(where, what, typeName(found)));
}

QString JsonValue::path() const
{
    QList<const JsonValue *> chain;
    // Climbs from this value to the root, prepending so that the outermost name comes first. The
    // top-level value has no parent and is left out, so its path is empty.
    for (const JsonValue *node = this; node->m_parent; node = node->m_parent)
        chain.prepend(node);
    QString text;
    for (const JsonValue *node : chain) {
        // For field "items", element 3, field "unread", the text grows from "items" to "items[3]"
        // to "items[3].unread"; only names take a dot.
        if (node->m_index >= 0) {
            text += u'[' + QString::number(node->m_index) + u']';
        } else {
            if (!text.isEmpty())
                text += u'.';
            text += toQString(node->m_name);
        }
    }
    return text;
}

void JsonValue::checkNumberToken(std::string_view token)
{
    while (!token.empty()
           && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    size_t i = 0;
    const size_t n = token.size();
    // Moves past a run of digits and reports whether there was at least one, so "-", "1." and
    // "1e+" all fail.
    const auto digits = [&] {
        const size_t start = i;
        while (i < n && isDigit(token[i]))
            ++i;
        return i > start;
    };
    bool valid = true;
    if (i < n && token[i] == '-')
        ++i;
    // A leading zero must stand alone: in "012" only the 0 is taken, and the digits left over fail
    // the final check.
    if (i < n && token[i] == '0')
        ++i;
    else
        valid = digits();
    if (valid && i < n && token[i] == '.') {
        ++i;
        valid = digits();
    }
    if (valid && i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-'))
            ++i;
        valid = digits();
    }
    // The grammar must use up the whole token, so "1x" fails although it begins well.
    if (!valid || i != n)
        throw simdjson::simdjson_error(simdjson::NUMBER_ERROR);
}
