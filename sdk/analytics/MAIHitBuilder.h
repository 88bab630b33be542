// Turns a tracker's model into the parameters of one hit of a given type, after checking that
// the fields the type needs are there. Class operations only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sdk/analytics/MAIModel.h"

namespace tidora {

class MAIHitBuilder {
 public:
  MAIHitBuilder() = delete;

  // Writes the hit type, screen resolution and language, takes the model's parameters, and
  // clears its temporary values whatever the outcome. nullopt, after logging the missing field
  // keys, when a required field is absent.
  static std::optional<MAIParameters> hitWithType(const std::string& hitType, MAIModel& model);
  // The field keys a hit of `hitType` must carry: the type's own, then the common five.
  static std::vector<std::string> requiredParametersForHitType(const std::string& hitType);
  // The required keys whose URL parameter `params` lacks, in the order of `required`; nullopt
  // when none is missing.
  static std::optional<std::vector<std::string>> check(const MAIParameters& params,
                                                       const std::vector<std::string>& required,
                                                       const MAIModel& model);
};

}  // namespace tidora
