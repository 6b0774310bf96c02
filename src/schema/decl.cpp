/*
 * Holds the program's single SchemaState and ConnectionState, each built at its first use and then
 * shared by reference, and gives checked access to the loaded objects.
 */
#include "schema/decl.h"

#include "platform/apperror.h"
#include "platform/connection.h"
#include "schema/objectlistmodel.h"

SchemaState::SchemaState() : m_objectList(std::make_shared<ObjectListModel>()) {}

void SchemaState::reset()
{
    // Held aside because the assignment below would otherwise replace the model with a new one.
    std::shared_ptr<ObjectListModel> list = m_objectList;
    *this = SchemaState();
    m_objectList = std::move(list);
    m_objectList->clear();
    m_objectList->stopSorting();
}

cIObject &SchemaState::object(qint16 index) const
{
    if (index < 0 || static_cast<size_t>(index) >= IObjects.size() || !IObjects[index])
        throw platform::AppError(platform::Error::Subscript);
    return *IObjects[index];
}

namespace state {

SchemaState &schema()
{
    static SchemaState instance;
    return instance;
}

ConnectionState &connections()
{
    static ConnectionState instance;
    return instance;
}

}  // namespace state
