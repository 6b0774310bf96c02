// Properties, marks, option flags and joins of the conversion object.
#include "schema/ciobject.h"

cIObject::cIObject() : m_strOptions(20, QLatin1Char('0')) {}
