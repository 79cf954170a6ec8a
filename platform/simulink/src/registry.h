// The host's registry of live simulations and of the block whose method is running
// (internal to the host library). The host functions find blocks and machines here.
#ifndef HP_PLATFORM_SIMULINK_SRC_REGISTRY_H
#define HP_PLATFORM_SIMULINK_SRC_REGISTRY_H

#include <string_view>

#include "simhost/simulation.h"

namespace simhost::detail {

void register_simulation(Simulation* sim);
void unregister_simulation(Simulation* sim);

// The most recently opened live simulation of the machine (model) name; nullptr if none.
Simulation* simulation_of_machine(std::string_view machine);
// The simulation that owns a model-wide record; nullptr if none.
Simulation* simulation_of_info(const SimModelInfo* info);
// The live block with this handle; handle 0 (what a plug-in sees when the host installed
// no generic-request callback) names the block whose host method is running.
Block* block_by_handle(double handle);

// Marks the block whose host method is running, for the life of the guard (guards nest, the
// innermost names the block).
class CallingBlock {
public:
    explicit CallingBlock(Block* block) : block_(block), outer_(innermost_) { innermost_ = this; }
    ~CallingBlock() { innermost_ = outer_; }
    CallingBlock(const CallingBlock&) = delete;
    CallingBlock& operator=(const CallingBlock&) = delete;

    // The block of the innermost guard; nullptr outside every host method.
    static Block* innermost() { return innermost_ ? innermost_->block_ : nullptr; }

private:
    Block* block_;
    CallingBlock* outer_;
    static inline CallingBlock* innermost_ = nullptr;
};

}  // namespace simhost::detail

#endif  // HP_PLATFORM_SIMULINK_SRC_REGISTRY_H
