// The account's command bodies as the command table calls them.
#pragma once

#include "app/command_seams.h"
#include "app/sign_in.h"

namespace tavlin::app {

AccountSeam account_seam(SignInDeps deps);

}  // namespace tavlin::app
