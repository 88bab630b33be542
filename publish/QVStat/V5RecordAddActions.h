// The merge rules of the older statistics generation: the live rules (QVStatV5RecordAddActions.h)
// under their older names. There is no older maximum rule.
#pragma once

#include "publish/QVStat/QVStatV5RecordAddActions.h"

namespace tidora {

using DefaultV5RecordAddAction = QVStatDefaultV5RecordAddAction;
using OnlyOneV5RecodAddAction = QVStatOnlyOneV5RecordAddAction;
using AccumulationV5RecordAddAction = QVStatAccumulationV5RecordAddAction;
using AccumulationV5RecordAddActionEx = QVStatAccumulationV5RecordAddActionEx;

}  // namespace tidora
