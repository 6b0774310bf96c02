// The run driver.
//
//   RunConversion(lvObjects, frmProc, opening)
//       converts every checked row of the object list, in list order, through
//       the routine of the object's destination kind and mode (unchecking each
//       row it passes), then realises the diagram relations whose foreign-key
//       object it converted, writing one protocol file per object and per
//       relation. It drives the progress window, asks "Остановить процесс"
//       after a row or relation once a stop was requested, and traps every
//       failure that reaches it with a stop-or-continue question. Returns
//       normally in every case. The opening line "КОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (n)"
//       counts every list row, or only the rows checked to run.
#pragma once

class ObjectListPort;
class ProcessWindowPort;

enum class OpeningCount { ListRows, CheckedRows };

void RunConversion(ObjectListPort &lvObjects, ProcessWindowPort &frmProc,
                   OpeningCount opening = OpeningCount::ListRows);
