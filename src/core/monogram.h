#pragma once
// The initials of a name for an avatar or a picture-less tile: the one rule
// every view uses.

#include <QString>

namespace monogram {

// The name is split into words at white space and dashes; of each word only
// its letters and digits count (brackets, emoji, apostrophes and other marks
// are left out, and a word without any is dropped). One word gives its first
// two characters, two or more words the first character of each of the first
// two; upper-cased. Characters are grapheme clusters, so a letter with its
// combining marks stays whole and nothing is cut inside a surrogate pair.
// none when no letter or digit is left.
//   "Oila market" -> "OM", "Baraka" -> "BA", "Guruch (lazer)" -> "GL",
//   "😀 Market" -> "MA", "sut-qatiq" -> "SQ", "5 litr" -> "5L", "" -> none
QString initials(const QString& name, const QString& none = QStringLiteral("?"));

} // namespace monogram
