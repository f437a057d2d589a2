#pragma once
// A value of one of a few kinds: nothing, null, numbers, a truth value,
// text, an array of values, or an object (held with a reference).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::com {

class IUnknown;

class Variant {
public:
    enum Type : std::uint16_t {
        Empty = 0,
        Null = 1,
        I2 = 2,
        I4 = 3,
        R8 = 5,
        BStr = 8,
        Dispatch = 9,
        Bool = 11,
        Unknown = 13,
        UI1 = 17,
        Array = 0x200C, // array of variants
    };

    Variant() = default;
    Variant(const QString &text);
    Variant(const char *text);
    static Variant null();
    static Variant fromInt16(std::int16_t v);
    static Variant fromInt32(std::int32_t v);
    static Variant fromByte(std::uint8_t v);
    static Variant fromDouble(double v);
    static Variant fromBool(bool v);
    static Variant fromArray(std::vector<Variant> items);
    static Variant fromStrings(const QStringList &items);
    // Holds a reference to the object (nullptr gives an empty object).
    static Variant fromObject(IUnknown *object, Type kind = Unknown);

    Variant(const Variant &other);
    Variant(Variant &&other) noexcept;
    Variant &operator=(const Variant &other);
    Variant &operator=(Variant &&other) noexcept;
    ~Variant();

    Type type() const { return type_; }
    bool isEmpty() const { return type_ == Empty; }
    bool isNull() const { return type_ == Null; }
    bool isNumber() const;
    bool isObject() const { return type_ == Unknown || type_ == Dispatch; }
    bool isArray() const { return type_ == Array; }

    // The text form of a scalar ("" for Empty, "True"/"False" for a truth
    // value, numbers in invariant notation); nullopt for null, arrays and
    // objects, which have none.
    std::optional<QString> toText() const;
    // A whole number from a number, a truth value (-1/0) or a numeric text.
    std::optional<std::int64_t> toInteger() const;
    IUnknown *object() const { return isObject() ? object_ : nullptr; }
    const std::vector<Variant> &array() const { return array_; }

    bool operator==(const Variant &other) const;

private:
    void clear();
    void copyFrom(const Variant &other);

    Type type_ = Empty;
    std::int64_t integer_ = 0;
    double real_ = 0;
    QString text_;
    std::vector<Variant> array_;
    IUnknown *object_ = nullptr;
};

} // namespace platform::com
