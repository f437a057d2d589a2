/*
 * A tagged value: type_ says which field holds it, integers of every width and truth values
 * sharing integer_, reals in real_, text in text_, elements in array_ and an object in object_.
 * The static factories start from a default (Empty) instance and set the tag and one field. Copies
 * add a reference to the object through AddRef, moves take it over and leave the source Empty, and
 * clear releases it. toText and toInteger convert scalars and give nullopt where a kind has no
 * such form.
 */
#include "platform/com/variant.h"

#include "platform/com/com.h"

#include <cmath>

namespace platform::com {

Variant::Variant(const QString &text) : type_(BStr), text_(text) {}
Variant::Variant(const char *text) : type_(BStr), text_(QString::fromUtf8(text)) {}

Variant Variant::null()
{
    Variant v;
    v.type_ = Null;
    return v;
}

Variant Variant::fromInt16(std::int16_t value)
{
    Variant v;
    v.type_ = I2;
    v.integer_ = value;
    return v;
}

Variant Variant::fromInt32(std::int32_t value)
{
    Variant v;
    v.type_ = I4;
    v.integer_ = value;
    return v;
}

Variant Variant::fromByte(std::uint8_t value)
{
    Variant v;
    v.type_ = UI1;
    v.integer_ = value;
    return v;
}

Variant Variant::fromDouble(double value)
{
    Variant v;
    v.type_ = R8;
    v.real_ = value;
    return v;
}

Variant Variant::fromBool(bool value)
{
    Variant v;
    v.type_ = Bool;
    // A truth value is stored as -1 or 0, so toInteger gives -1 for true.
    v.integer_ = value ? -1 : 0;
    return v;
}

Variant Variant::fromArray(std::vector<Variant> items)
{
    Variant v;
    v.type_ = Array;
    v.array_ = std::move(items);
    return v;
}

Variant Variant::fromStrings(const QStringList &items)
{
    std::vector<Variant> a;
    a.reserve(size_t(items.size()));
    for (const QString &s : items)
        a.emplace_back(s);
    return fromArray(std::move(a));
}

Variant Variant::fromObject(IUnknown *object, Type kind)
{
    Variant v;
    // Every kind but Dispatch is stored as Unknown: fromObject(p, I4) gives an Unknown.
    v.type_ = kind == Dispatch ? Dispatch : Unknown;
    v.object_ = object;
    if (object)
        object->AddRef();
    return v;
}

Variant::Variant(const Variant &other) { copyFrom(other); }

Variant::Variant(Variant &&other) noexcept
    : type_(other.type_), integer_(other.integer_), real_(other.real_), text_(std::move(other.text_)),
      array_(std::move(other.array_)), object_(other.object_)
{
    // The source drops its pointer so that its destructor does not release the reference now held
    // here.
    other.object_ = nullptr;
    other.type_ = Empty;
}

Variant &Variant::operator=(const Variant &other)
{
    if (this != &other) {
        // Copying first adds the new reference, then the move's clear releases the old one.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant &Variant::operator=(Variant &&other) noexcept
{
    if (this != &other) {
        // Releases this Variant's own object before taking over the other's pointer.
        clear();
        type_ = other.type_;
        integer_ = other.integer_;
        real_ = other.real_;
        text_ = std::move(other.text_);
        array_ = std::move(other.array_);
        object_ = other.object_;
        other.object_ = nullptr;
        other.type_ = Empty;
    }
    return *this;
}

Variant::~Variant() { clear(); }

void Variant::clear()
{
    if (object_) {
        IUnknown *o = object_;
        // The field is nulled before Release, so this Variant no longer points at the object while
        // it is released.
        object_ = nullptr;
        o->Release();
    }
    type_ = Empty;
}

void Variant::copyFrom(const Variant &other)
{
    type_ = other.type_;
    integer_ = other.integer_;
    real_ = other.real_;
    text_ = other.text_;
    array_ = other.array_;
    object_ = other.object_;
    if (object_)
        object_->AddRef();
}

bool Variant::isNumber() const
{
    return type_ == I2 || type_ == I4 || type_ == UI1 || type_ == R8;
}

std::optional<QString> Variant::toText() const
{
    switch (type_) {
    case Empty: return QString();
    case BStr: return text_;
    case I2:
    case I4:
    case UI1: return QString::number(integer_);
    // Fifteen significant digits: 0.1 gives "0.1", not its longer binary expansion.
    case R8: return QString::number(real_, 'g', 15);
    case Bool: return integer_ ? QStringLiteral("True") : QStringLiteral("False");
    default: return std::nullopt;
    }
}

std::optional<std::int64_t> Variant::toInteger() const
{
    switch (type_) {
    case Empty: return 0;
    case I2:
    case I4:
    case UI1:
    case Bool: return integer_;
    case R8:
        if (!std::isfinite(real_))
            return std::nullopt;
        // Rounds half away from zero: 2.5 gives 3, -2.5 gives -3.
        return std::int64_t(std::llround(real_));
    case BStr: {
        bool ok = false;
        // Surrounding spaces are ignored: " 42.6 " gives 43; text that is not a number, or is
        // infinite, gives nullopt.
        const double d = text_.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return std::nullopt;
        return std::int64_t(std::llround(d));
    }
    default: return std::nullopt;
    }
}

bool Variant::operator==(const Variant &o) const
{
    // Every field counts, unused ones included, and objects compare by pointer.
    return type_ == o.type_ && integer_ == o.integer_ && real_ == o.real_ && text_ == o.text_ && array_ == o.array_
        && object_ == o.object_;
}

} // namespace platform::com
