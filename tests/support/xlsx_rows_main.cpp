// zelmora-xlsx-rows OUT.xlsx < rows.tsv: writes the demo's stock workbook.
// A program of its own: libxlsxwriter's zip functions share their names with
// the archive library the application links, so they cannot live in one process.
#include <xlsxwriter.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    lxw_workbook* wb = workbook_new(argv[1]);
    if (!wb) return 1;
    // A fixed creation time: the same stock gives the same bytes.
    lxw_doc_properties props{};
    props.title = const_cast<char*>("Ombor");
    props.created = 1735689600;
    workbook_set_properties(wb, &props);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Ombor");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    const char* heads[] = {"ID", "Nomi", "Shtrix-kod", "Kategoriya", "Qoldiq", "Birlik", "Tan narx", "Sotuv narx"};
    for (int c = 0; c < 8; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), heads[c], bold);
    std::string line;
    lxw_row_t row = 1;
    // Columns as the heads; 0, 4, 6 and 7 are numbers.
    while (std::getline(std::cin, line)) {
        std::vector<std::string> cells;
        std::stringstream in(line);
        std::string cell;
        while (std::getline(in, cell, '\t')) cells.push_back(cell);
        cells.resize(8);
        for (int c = 0; c < 8; ++c) {
            if (c == 0 || c == 4 || c == 6 || c == 7)
                worksheet_write_number(ws, row, lxw_col_t(c), std::atof(cells[size_t(c)].c_str()), nullptr);
            else
                worksheet_write_string(ws, row, lxw_col_t(c), cells[size_t(c)].c_str(), nullptr);
        }
        ++row;
    }
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}
