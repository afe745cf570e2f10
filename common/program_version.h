// The version that both programs show (the terminal program's splash and about box, the
// port-forwarding program's log banner). A macro so that it joins the texts' literals.
#pragma once

#define PELICAN_PROGRAM_VERSION u"5.5.0"
