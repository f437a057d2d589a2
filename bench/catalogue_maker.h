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

struct MadeCatalogue {
    int carriers = 0;
    int songs = 0;
    int performers = 0; // distinct performer names used
};

// The language file must be open (the Boolean fields take their texts from it).
// Replaces any file at path by a catalogue of exactly size.carriers carriers
// and size.songs songs (each carrier 8 to 20 songs; the songs must fit that).
// Throws std::invalid_argument for a size that cannot, dao::Error for the rest.
MadeCatalogue MakeCatalogue(const QString &path, CatalogueSize size, quint64 seed = 1);

} // namespace bench
