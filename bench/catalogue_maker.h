#pragma once
// Catalogues of a collector's size for the benchmarks, written through the
// catalogue routines and the database layer, the same from the same seed.

#include <QString>

namespace bench {

struct CatalogueSize {
    int carriers = 2000;
    int songs = 24000;
};

// The default set: small, large and huge.
inline constexpr CatalogueSize kSmall{2000, 24000};
inline constexpr CatalogueSize kLarge{10000, 150000};
inline constexpr CatalogueSize kHuge{50000, 750000};

// The set a folder is given, in the order it is written.
struct SetMember {
    const char *file;
    CatalogueSize size;
};
inline constexpr SetMember kDefaultSet[]{{"small.klt", kSmall}, {"large.klt", kLarge}, {"huge.klt", kHuge}};

struct MadeCatalogue {
    int carriers = 0;
    int songs = 0;
    int performers = 0; // distinct performer names used
};

// The language file must be open (the Boolean fields take their texts from it).
// Writes a new catalogue at path of exactly size.carriers carriers and
// size.songs songs (each carrier 8 to 20 songs; the songs must fit that).
// A name that is taken (a file, a folder, a link even to nothing) may be a
// user's catalogue: it is never replaced. Throws, before anything is
// written, std::invalid_argument for a size that cannot be and
// std::runtime_error "<path>: exists; not replaced" for a taken name;
// dao::Error for the rest.
MadeCatalogue MakeCatalogue(const QString &path, CatalogueSize size, quint64 seed = 1);

// Readies folder for kDefaultSet, touching nothing in it: a folder that is
// there, or one that is not but whose parent is, which is then made. A name
// further from anything that is there is more likely mistyped than meant: it
// is refused rather than made folder after folder. Gives why the folder
// cannot be used ("<folder>: not a folder", "<file>: exists; not replaced",
// ...), empty when it is ready.
QString ReadyCatalogueFolder(const QString &folder);

} // namespace bench
