#pragma once
// The sizes of the catalogue's text fields, in characters as the catalogue
// counts them (platform::CharacterCount): the table definitions, the editors,
// the imports and the disc window all hold a text to these.

inline constexpr int kLiedSize = 40;
inline constexpr int kUitvoerderSize = 40;
inline constexpr int kSerieNrSize = 30;
inline constexpr int kTitelSize = 50;
// Type and place names.
inline constexpr int kNaamSize = 15;
inline constexpr int kOmschrijvingSize = 50;
