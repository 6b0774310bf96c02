// The run driver.
//
//   RunConversion(lvObjects, frmProc, opening)
//       converts every checked row of the object list, in list order, through
//       the routine of the object's destination kind and mode (unchecking each
//       row it passes), then realises the diagram relations whose foreign-key
//       object it converted, writing one protocol file per object and per
//       relation. It drives the progress window, asks "Остановить процесс"
//       at the end of the source row in work (or after a list row or
//       relation) once a stop was requested, and traps every failure that
//       reaches it with a stop-or-continue question. However it ends, it counts
//       per object the rows read, written and refused and whether the object
//       stopped, and puts one line per object under the closing text, in the
//       protocol window and at the end of the file named before the run.
//       The opening line "КОНВЕРТИРОВАНИЕ ОБЪЕКТОВ (n)" counts every list row,
//       or only the rows checked to run. Returns normally in every case.
#pragma once

class ObjectListModel;
class ProcessWindowPort;

enum class OpeningCount { ListRows, CheckedRows };

void RunConversion(ObjectListModel &lvObjects, ProcessWindowPort &frmProc,
                   OpeningCount opening = OpeningCount::ListRows);
