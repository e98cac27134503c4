#pragma once
// The core's texts (core/, UTF-16 in std::u16string) and Qt's, unit for unit both ways.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string_view>

namespace korvanta {

// The text exactly as it is, unit for unit. QString::fromStdU16String (fromUtf16) takes a
// leading U+FEFF for a byte-order mark and drops it, but a reply's first character must be
// shown.
inline QString qtext(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// `text`'s own units, without a copy (no key is copied on its way to the request). Valid
// while `text` lives unchanged.
inline std::u16string_view coreText(const QString& text)
{
    const QStringView units(text);
    return {units.utf16(), static_cast<std::size_t>(units.size())};
}

}  // namespace korvanta
