#pragma once
// The words a failure is told in.

#include <QString>

#include <exception>

// A catalogue another program holds (locked for writing, or held for its
// sole use) in the language file's words; any other failure in the words
// that come with it.
QString FailureText(const std::exception &e);

// "Catalogue in use by another program."
inline constexpr int kTextCatalogueInUse = 2136;
