// Outputs of the Marovin model.
#include "marovin/marovin.h"

void Marovin_outputs(int32_t /*tid*/) {}
