// The proof that a HATCH TIC in the inbound was written by this system's own hatch dialogue.
#pragma once

#include <string>

struct EchoRun;

/// The password that the password file gives for the main address (its first entry for that
/// address), "" when it has none.
std::string main_address_password(const EchoRun& run);

/// True when `pw` equals, without regard to case, the main address's password, and that
/// password is not empty.
bool proves_own_hatch(const EchoRun& run, const std::string& pw);
