// The server's own numbering of revision 203, read from its translation
// tables, for checking the client's message numbers against it.
#pragma once

#include <string>
#include <vector>

struct server_opcode {
    std::string name;                 // the server's constant, e.g. "OP_SRV_LOGOUT"
    int wire = -1;                    // its number in revision 203; -1 none
};

std::vector<server_opcode> server_rev203_opcodes();
