#include "core/message_row.h"

#include <string>

namespace kavorin {

void attentionTone(Console& con) {
    con.soundTone(1500, 6);
}

void blankMessage(Console& con, int col, int count, LineEnd end) {
    con.placeCursor(kMessageRow, col, Cursor::Hidden);
    con.writeText(std::string(static_cast<std::size_t>(count), ' '), end);
}

void showNotice(Console& con, int col, std::string_view text, LineEnd end) {
    con.placeCursor(kMessageRow, col, Cursor::Hidden);
    attentionTone(con);
    con.writeText(text, end);
}

}  // namespace kavorin
