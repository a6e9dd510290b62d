#pragma once
// The request command EET: registers one sale with the EET service (see eet/EETSendToEET.h).
#include "request/Request.h"

void SendToEET(const TRequest &Request);
