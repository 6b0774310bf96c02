/*
 * Checks each cell lookup against the current row count and the six columns, so a bad position
 * throws instead of indexing outside the vectors.
 */
#include "schema/mappinggrid.h"

#include "platform/apperror.h"

const GridCell &MappingGrid::cell(int row, int col) const
{
    if (row < 0 || row >= m_cells.size() || col < 0 || col >= kColumns)
        throw platform::AppError(platform::Error::Subscript);
    return m_cells.at(row).at(col);
}

GridCell &MappingGrid::cellRef(int row, int col)
{
    if (row < 0 || row >= m_cells.size() || col < 0 || col >= kColumns)
        throw platform::AppError(platform::Error::Subscript);
    return m_cells[row][col];
}
