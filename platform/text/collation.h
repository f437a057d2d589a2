#pragma once
// The one comparison of texts: the catalogue's text columns order by it, and
// so does every sorted list and tree of both programs, whatever the process
// locale. ICU rules of a locale at secondary strength: letters and accents
// count (an accent after its base letter), case and width do not.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>

struct UCollator;

namespace platform::text {

// The ICU locale of catalogues and of the language file (Dutch rules).
QString catalogueLocale(); // "nl"

class Collator {
public:
    // An invalid collator when ICU does not know the locale.
    explicit Collator(const QString &icuLocale = catalogueLocale());
    ~Collator();
    Collator(const Collator &) = delete;
    Collator &operator=(const Collator &) = delete;

    bool isValid() const { return bool(collator_); }
    // Negative, 0 or positive, like strcmp.
    int compare(QStringView a, QStringView b) const;
    int compareUtf8(const char *a, int lengthA, const char *b, int lengthB) const;
    // Bytes that order as compare() orders their texts (byte by byte, a
    // prefix first): sorting many texts compares each pair without ICU.
    QByteArray sortKey(QStringView text) const;
    // ICU's version of the rules, "a.b.c.d"; empty when invalid. Index order
    // depends on it.
    QString version() const;

private:
    struct Close {
        void operator()(UCollator *c) const;
    };
    std::unique_ptr<UCollator, Close> collator_;
};

// The catalogue's comparison for lists (one collator per thread).
const Collator &listCollator();
inline int compare(QStringView a, QStringView b) { return listCollator().compare(a, b); }
inline bool lessThan(QStringView a, QStringView b) { return compare(a, b) < 0; }
inline QByteArray sortKey(QStringView text) { return listCollator().sortKey(text); }

} // namespace platform::text
