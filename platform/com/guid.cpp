/*
 * Turns GUIDs into text and back, and gives HRESULTs readable messages. fromString trims the text
 * and hands its Latin-1 bytes to the constexpr parse in the header. toLatin1 turns any character
 * outside Latin-1 into '?', which parse rejects.
 */
#include "platform/com/guid.h"

#include "platform/com/com.h"

namespace platform::com {

std::optional<GUID> GUID::fromString(const QString &text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    return parse(std::string_view(latin.constData(), size_t(latin.size())));
}

QString GUID::toString() const
{
    // Data1, Data2 and Data3 give 8, 4 and 4 zero-padded hex digits. The eight Data4 bytes follow
    // at two digits each, with a hyphen before the third, making the 8-4-4-4-12 form. arg writes
    // lower-case hex, and toUpper at the end raises it.
    QString s = QStringLiteral("{%1-%2-%3-").arg(Data1, 8, 16, QChar('0')).arg(Data2, 4, 16, QChar('0')).arg(Data3, 4, 16, QChar('0'));
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            s += QLatin1Char('-');
        s += QStringLiteral("%1").arg(Data4[i], 2, 16, QChar('0'));
    }
    s += QLatin1Char('}');
    return s.toUpper();
}

QString describe(HRESULT hr)
{
    const char *what = nullptr;
    switch (hr) {
    case S_OK: what = "success"; break;
    case S_FALSE: what = "success (false)"; break;
    case E_NOTIMPL: what = "not implemented"; break;
    case E_NOINTERFACE: what = "no such interface"; break;
    case E_POINTER: what = "invalid pointer"; break;
    case E_FAIL: what = "unspecified failure"; break;
    case E_UNEXPECTED: what = "unexpected failure"; break;
    case E_OUTOFMEMORY: what = "out of memory"; break;
    case E_INVALIDARG: what = "invalid argument"; break;
    case E_ACCESSDENIED: what = "access denied"; break;
    case DISP_E_MEMBERNOTFOUND: what = "member not found"; break;
    case DISP_E_TYPEMISMATCH: what = "type mismatch"; break;
    case DISP_E_UNKNOWNNAME: what = "unknown name"; break;
    case DISP_E_EXCEPTION: what = "error while the member ran"; break;
    case DISP_E_BADPARAMCOUNT: what = "wrong number of arguments"; break;
    case CLASS_E_NOAGGREGATION: what = "class cannot be aggregated"; break;
    case CLASS_E_CLASSNOTAVAILABLE: what = "class not available from this library"; break;
    case REGDB_E_CLASSNOTREG: what = "class not registered"; break;
    case CO_E_ERRORINDLL: what = "library has no usable entry point"; break;
    case SELFREG_E_CLASS: what = "class registration failed"; break;
    case SELFREG_E_TYPELIB: what = "type library registration failed"; break;
    case E_MOD_NOT_FOUND: what = "library file not found or not loadable"; break;
    default: what = "failure"; break;
    }
    // The negative HRESULT is cast to unsigned so it prints as eight digits: REGDB_E_CLASSNOTREG
    // gives "0x80040154: class not registered". Codes not listed read "failure".
    return QStringLiteral("0x%1: %2").arg(std::uint32_t(hr), 8, 16, QChar('0')).arg(QLatin1String(what));
}

} // namespace platform::com
