/*
 * Named text numbers for the disc lookup's windows. Each is passed to GetTaalTekst inside a brace
 * list to get its text, as proxy_info.cpp does with kTextPortNumber.
 */
#pragma once
// Text numbers of the disc entry window that the other windows do not use.

namespace cdlookup {
// One run of consecutive numbers, 2101 to 2124.
inline constexpr int kTextChooseDisc = 2101;
inline constexpr int kTextDiscData = 2102;
inline constexpr int kTextCategory = 2103;
inline constexpr int kTextYear = 2104;
inline constexpr int kTextSubmit = 2105;
inline constexpr int kTextSettings = 2106;
inline constexpr int kTextServer = 2107;
inline constexpr int kTextPort = 2108;
inline constexpr int kTextPath = 2109;
inline constexpr int kTextSubmitPath = 2110;
inline constexpr int kTextEmail = 2111;
inline constexpr int kTextSubmitMode = 2112;
inline constexpr int kTextRememberPassword = 2113;
inline constexpr int kTextLookupFailed = 2114;
inline constexpr int kTextSubmitFailed = 2115;
inline constexpr int kTextStoreFailed = 2116;
inline constexpr int kTextNameNotAdded = 2117;
inline constexpr int kTextPortNumber = 2118;
inline constexpr int kTextChooseImage = 2119;
inline constexpr int kTextAbout = 2120;
inline constexpr int kTextWaiting = 2121;
inline constexpr int kTextEmailFirst = 2122;
inline constexpr int kTextNameTooLong = 2123;
inline constexpr int kTextUnknownTypeOrPlace = 2124;
// A second run, 2161 to 2168; this file assigns nothing between 2124 and 2161.
inline constexpr int kTextImageUnreadable = 2161;
inline constexpr int kTextNotRegularFile = 2162;
inline constexpr int kTextFileNotFound = 2163;
inline constexpr int kTextImageNoAudio = 2164;
inline constexpr int kTextNotSubmitted = 2165;
inline constexpr int kTextNoDiscArtist = 2166;
inline constexpr int kTextNoDiscTitle = 2167;
inline constexpr int kTextNoTrackTitles = 2168;
// Each followed by the next number in one message.
inline constexpr int kTextLayoutUnknown = 2230;
// Its message is therefore 2232 followed by 2233, the way GetTaalTekst takes a list such as {111,
// 112}.
inline constexpr int kTextKindNotRead = 2232;
// Lower numbers, outside both runs.
inline constexpr int kTextOk = 29;
inline constexpr int kTextCancel = 9;
inline constexpr int kTextClose = 36;
} // namespace cdlookup
