// Source statements are only read. isSingleQuery tells a statement that reads
// (one SELECT, nothing after it) from anything that could change data: a
// second statement, a changing keyword anywhere outside literals, quoted names
// and comments, or SELECT ... INTO. Conservative: a doubtful text is refused.
#pragma once

#include <QString>

namespace platform {

bool isSingleQuery(const QString &sql);

}  // namespace platform
