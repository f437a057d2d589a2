#pragma once
// The check of the program's version against the maker's version page, at
// every start and reload: a newer version is announced once, and the
// version read is remembered in the setting "LastCheck".

class QWidget;

// Without an internet connection nothing happens. While the page is awaited
// the windows repaint but take no input, so nothing re-enters the caller.
// A check that read no version from the page leaves "LastCheck" as it was.
void StartUpVersionCheck(QWidget *browser = nullptr);
