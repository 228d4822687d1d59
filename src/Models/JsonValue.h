#pragma once

#include "FunctionRef.h"

#include <QString>

#include <simdjson.h>

#include <optional>
#include <string_view>

// One value of a document being decoded, together with where it sits ("items[3].unread"),
// so that a failure can name the place.
//
// Two kinds of failure leave a read:
// - the value has the wrong shape (type, missing key): DecodingError with the path;
// - the text is not valid JSON: simdjson::simdjson_error, which JsonReader turns into its
//   message. Validity wins over shape: JsonReader checks the whole text before it reports
//   a shape error.
class StringInterner;

class JsonValue
{
public:
    // Deeper nesting is refused rather than risk the stack on hostile input.
    static constexpr int maxDepth = 512;

    // The top-level value. A JsonValue refers to the parser's value rather than holding a copy
    // (`value` must outlive it): copying one costs the processor a stall on every field read.
    explicit JsonValue(simdjson::ondemand::value &value);
    JsonValue(const JsonValue &) = delete;
    JsonValue &operator=(const JsonValue &) = delete;

    // Required: null or any other type fails. With `interner`, repeated texts share one QString.
    QString string(StringInterner *interner = nullptr);
    // Missing is the caller's business; here null gives no value and any other type fails.
    std::optional<QString> optionalString(StringInterner *interner = nullptr);
    std::optional<bool> optionalBool();
    // Lenient: a number written without sign, fraction or exponent that fits a qint64, or
    // nothing for any other value (which must still be valid JSON).
    std::optional<qint64> wholeNumber();

    // For a reader that takes more than one type.
    simdjson::ondemand::json_type jsonType() { return type(); }

    // Calls `readElement` for every element, in order. Fails unless this is an array.
    void forEachElement(FunctionRef<void(JsonValue &element)> readElement);
    // The same, after telling `reserve` how many elements there are (a quick structural pass),
    // so that a large list is allocated once.
    void forEachElement(FunctionRef<void(qsizetype count)> reserve,
                        FunctionRef<void(JsonValue &element)> readElement);
    // Calls `readField` for every key in document order, with the key after the snake-case
    // conversion. Values `readField` does not take (it returns false) are checked for
    // validity and skipped. Fails unless this is an object.
    void forEachField(FunctionRef<bool(std::string_view key, JsonValue &value)> readField);

    // Walks the value and everything inside it, checking that it is valid JSON.
    void skip();

    // "metrics[0].value is missing"
    [[noreturn]] void failMissing(std::string_view field) const;

    QString path() const;

    // Throws unless `token` (trailing white space allowed) is a number by JSON's grammar.
    // Any magnitude is valid JSON, so this checks the text rather than converting it.
    static void checkNumberToken(std::string_view token);

    // "a string", "an array", "null"...
    static QString typeName(simdjson::ondemand::json_type type);

private:
    JsonValue(simdjson::ondemand::value &value, const JsonValue *parent, std::string_view name,
              qsizetype index);

    void forEachElement(const FunctionRef<void(qsizetype count)> *reserve,
                        FunctionRef<void(JsonValue &element)> readElement);
    simdjson::ondemand::json_type type();
    [[noreturn]] void failType(const char *expected, simdjson::ondemand::json_type found) const;
    void expectNull();

    simdjson::ondemand::value &m_value;
    const JsonValue *m_parent = nullptr;
    std::string_view m_name;
    qsizetype m_index = -1;
    int m_depth = 0;
};
