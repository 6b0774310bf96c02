// The main window's new-object and object-properties commands: both open the
// object editor modally over the main window.
#include "ui/main/frmmain.h"

#include "schema/decl.h"
#include "schema/objectlistmodel.h"
#include "schema/objects.h"
#include "ui/editors/frmprop.h"

// The schema is marked changed whatever the operator does in the editor, since the object has been
// added by then.
void frmMain::mnuNewObject_Click()
{
    AddIObject();
    state::schema().bShemaChanged = true;
}

void frmMain::AddIObject()
{
    SchemaState &schema = state::schema();
    // Must come before the editor opens, which takes its object from nCurIObject.
    AddObject(QStringLiteral("Новый объект"), state::schema().objectList(), 0, kLocationLocal);
    frmProp::showEditor(this, true, {schema.IObjects.at(schema.nCurIObject), 1});
    if (schema.nIObjectCount > 0)
        DrawMenu(6);
    DrawInfo();
}

void frmMain::mnuObjectProp_Click()
{
    SchemaState &schema = state::schema();
    // Object numbers start at 1, so with no current object or an empty schema the command does
    // nothing.
    if (schema.nCurIObject < 1 || schema.nCurIObject > schema.nIObjectCount)
        return;
    frmProp::showEditor(this, true, {schema.IObjects.at(schema.nCurIObject), 2});
    schema.bShemaChanged = true;
}
