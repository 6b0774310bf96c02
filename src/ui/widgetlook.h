// Small look helpers the windows share: icons whose disabled state is plainly
// faded, and sizes taken from the font a widget actually uses.
#pragma once

#include <QIcon>
#include <QSize>

class QFont;
class QHeaderView;
class QString;
class QTableView;
class QWidget;

// icon with a disabled pixmap of size that is grey and mostly transparent, so a
// disabled button does not look like an enabled one (the style's own disabled
// pixmap of a light, full-square icon hardly differs from the normal one).
QIcon withFadedDisabledPixmap(const QIcon &icon, QSize size);

// Widens every section of header that is narrower than its caption needs in
// the header's font; wider sections stay as they are.
void fitSectionsToCaptions(QHeaderView *header);

// Widens every column of view to its caption and to the widest of the rows it
// has loaded, each at most maximum pixels; wider columns stay as they are.
void fitColumnsToValues(QTableView *view, int maximum);

// How much larger than the 8-point font of the twip layouts (13 pixels a line)
// font is; 1 when it is that size or smaller. Fixed layouts multiply their twip
// values by it.
double layoutScale(const QFont &font);

// The width in pixels that text needs in font, with margin pixels on each side.
int textWidth(const QFont &font, const QString &text, int margin = 0);

// The width in pixels a window needs for its whole title in a title bar: the
// title in a bold font of the application, with room for the window icon and
// the bar's buttons. Title bar fonts are the window manager's; a bold one of the
// application's size is what the usual ones come to.
int titleBarWidth(const QString &title);
// The height in pixels of lines lines of text in font, with margin pixels above and below.
int textHeight(const QFont &font, int lines = 1, int margin = 0);
