/*
 * Wraps an ICU collator at secondary strength and falls back to Qt's plain comparison when opening
 * fails. compare() and sortKey() order texts alike in either mode. listCollator() keeps one
 * instance per thread for the catalogue locale.
 */
#include "platform/text/collation.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>

namespace platform::text {

QString catalogueLocale()
{
    return QStringLiteral("nl");
}

void Collator::Close::operator()(UCollator *c) const
{
    ucol_close(c);
}

Collator::Collator(const QString &icuLocale)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *c = ucol_open(icuLocale.toLatin1().constData(), &status);
    // On failure the pointer stays empty, so isValid() is false and every method takes its
    // fallback branch.
    if (U_FAILURE(status))
        return;
    ucol_setStrength(c, UCOL_SECONDARY);
    collator_.reset(c);
}

Collator::~Collator() = default;

int Collator::compare(QStringView a, QStringView b) const
{
    if (!collator_)
        return a.compare(b);
    // QChar and UChar are both UTF-16 code units.
    return ucol_strcoll(collator_.get(), reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                        reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()));
}

int Collator::compareUtf8(const char *a, int lengthA, const char *b, int lengthB) const
{
    if (!collator_) {
        // Byte order of the UTF-8 texts; on a common prefix the shorter one comes first.
        const int c = std::memcmp(a, b, size_t(std::min(lengthA, lengthB)));
        return c != 0 ? c : lengthA - lengthB;
    }
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(collator_.get(), a, lengthA, b, lengthB, &status);
}

QByteArray Collator::sortKey(QStringView text) const
{
    if (!collator_) {
        // UTF-16 code units high byte first order as compare()'s fallback.
        QByteArray key(text.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            key[2 * i] = char(text.at(i).unicode() >> 8);
            key[2 * i + 1] = char(text.at(i).unicode() & 0xFF);
        }
        return key;
    }
    // An empty view may carry no pointer at all, so a one-unit buffer is passed with length zero
    // instead.
    static const UChar none = 0;
    const UChar *src = text.isEmpty() ? &none : reinterpret_cast<const UChar *>(text.utf16());
    const auto length = int32_t(text.size());
    // The first try allows four bytes per unit and at least 64: a 10-unit text gets 64 bytes, a
    // 30-unit text 120. ucol_getSortKey returns the full length it needs, closing zero included,
    // so a buffer that was too small is retried once at exactly that size.
    QByteArray key(qMax<qsizetype>(64, text.size() * 4), Qt::Uninitialized);
    int32_t need = ucol_getSortKey(collator_.get(), src, length, reinterpret_cast<uint8_t *>(key.data()), int32_t(key.size()));
    if (need > key.size()) {
        key.resize(need);
        need = ucol_getSortKey(collator_.get(), src, length, reinterpret_cast<uint8_t *>(key.data()), int32_t(key.size()));
    }
    // Without the closing zero byte; no other byte of a key is zero.
    key.truncate(qMax(0, need - 1));
    return key;
}

QString Collator::version() const
{
    if (!collator_)
        return QString();
    UVersionInfo info;
    ucol_getVersion(collator_.get(), info);
    return QStringLiteral("%1.%2.%3.%4").arg(info[0]).arg(info[1]).arg(info[2]).arg(info[3]);
}

const Collator &listCollator()
{
    // Built on first use in each thread for the catalogue locale and kept until that thread ends.
    thread_local const Collator collator;
    return collator;
}

} // namespace platform::text
