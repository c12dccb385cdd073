// A loaded target list as the library's runs see it: its class tables, its text and what the
// loader counted; and the process's current list, which runs without a list of their own use
// and which keeps another list from being made current while they run.
#pragma once

#include <memory>
#include <string>

#include "include/sboxsearch.h"
#include "classes/quikfnd3.h"

namespace sboxsearch {

struct loaded_list::impl {
    std::shared_ptr<const class_tables> tables;
    std::string text;  // as loaded, for the run's directory
    list_info info;
};

// The current list, for a run that begins; it stays current until the run calls
// end_run_on_current_list. Refused (error) when no list is current.
std::shared_ptr<const loaded_list::impl> begin_run_on_current_list();
void end_run_on_current_list();

}  // namespace sboxsearch
