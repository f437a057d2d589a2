// The common headers and QtTest, for the test programs.
#pragma once

#include "common.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
