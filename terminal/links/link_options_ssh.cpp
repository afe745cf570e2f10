#include "terminal/links/link_options_ssh.h"

// Defined here so that the class's run-time type information lives in one object file, for the
// link's checked cast.
IDvLinkOptions_SSH::~IDvLinkOptions_SSH() = default;
