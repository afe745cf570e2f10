// The managers of the Tools menu that run on a data folder: the known-hosts manager (1232) on
// the ssh folder.
#pragma once

#include "app/application.h"

void RunManagerDialog(IDvApplication& app, UINT command);
