/*
 * Finds a list row by its tag with a linear scan from the top.
 */
#include "schema/objectlistport.h"

int ListPosByTag(const ObjectListPort &list, qint16 tag)
{
    for (int position = 1; position <= list.rowCount(); ++position) {
        if (list.rowTag(position) == tag)
            return position;
    }
    return 0;
}
