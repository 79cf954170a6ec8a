/*
 * Keeps a process-wide list of raw Simulation pointers in order of registration and answers
 * lookups by walking it; it owns none of them, so a simulation has to be unregistered before it is
 * destroyed.
 */
#include "registry.h"

#include <algorithm>
#include <vector>

namespace simhost::detail {
namespace {

std::vector<Simulation*>& simulations() {
    static std::vector<Simulation*> live;
    return live;
}

}  // namespace

void register_simulation(Simulation* sim) { simulations().push_back(sim); }

void unregister_simulation(Simulation* sim) { std::erase(simulations(), sim); }

Simulation* simulation_of_machine(std::string_view machine) {
    auto& live = simulations();
    // Walks from the back so that the latest registration wins when two simulations share a model
    // name.
    for (auto it = live.rbegin(); it != live.rend(); ++it)
        if ((*it)->model().name == machine) return *it;
    return nullptr;
}

Simulation* simulation_of_info(const SimModelInfo* info) {
    for (Simulation* sim : simulations())
        if (&sim->info() == info) return sim;
    return nullptr;
}

Block* block_by_handle(double handle) {
    if (handle == 0) return CallingBlock::innermost();
    for (Simulation* sim : simulations())
        if (Block* b = sim->find_block(handle)) return b;
    return nullptr;
}

}  // namespace simhost::detail
