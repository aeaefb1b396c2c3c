#pragma once
#include <QString>

// This checkout's source folder and build folder, with a relative path joined on. They come
// from one small generated file linked into every test, so that a test's own object is the
// same in every checkout and a compiler cache serves them all.
QString SourcePath(const QString& relative = QString());
QString BuildPath(const QString& relative = QString());
