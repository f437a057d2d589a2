#pragma once
// The words a failure is told in.

#include <QString>

#include <exception>

// A catalogue another program holds (locked for writing, or held for its
// sole use) and a full disk in the language file's words; any other failure
// in the words that come with it.
QString FailureText(const std::exception &e);

// "Catalogue in use by another program."
inline constexpr int kTextCatalogueInUse = 2136;
// "The disk is full."
inline constexpr int kTextDiskFull = 2201;

// The kinds of failure that the user can do something about.
enum class StorageFailure {
    Other,
    Held,     // another program holds the catalogue
    DiskFull, // no room left for what was written
};
StorageFailure StorageFailureOf(const std::exception &e);
