/*
 * Holds the caption table of the conversion modes and finds a row by comparing its stored mode,
 * not by using the mode as an array index, so an unknown value gives nullptr.
 */
#include "schema/objectmode.h"

const ObjectModeCaptions kObjectModeCaptions[3] = {
    {ObjectMode::ClearThenAdd, u"[Очистка+Добавление]",
     u"Добавить данные  с предварительной очисткой приемника",
     u"Добавление данных  с предварительной очисткой"},
    {ObjectMode::Add, u"[Добавление]", u"Добавить данные к содержимому приемника",
     u"Добавление данных "},
    {ObjectMode::Update, u"[Обновление]", u"Обновить содержимое приемника",
     u"Обновление данных "},
};

const ObjectModeCaptions *objectModeCaptions(ObjectMode mode)
{
    for (const ObjectModeCaptions &row : kObjectModeCaptions)
        if (row.mode == mode)
            return &row;
    return nullptr;
}
