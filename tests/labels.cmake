# CTest labels of the discovered tests, included by CTest after a test program's tests are
# added (the tests' names are in `discovered`). A test is `end-to-end` when it starts the built
# prgs1, sbtool or sbtool-mpi; `slow` when it took 2 s or more in a run of the whole suite
# (ctest -j2, optimised build, on the 2-core development machine shared with other builds) or
# more than 10 s in either of two runs of the sanitizer build; `unit` when it is neither: it
# calls the code in its own process, or in a child it forks, and takes well under 2 s, so that
# `ctest -L unit` stays quick. `mpi` marks the tests that run sbtool-mpi under mpirun. The Best
# tests pay for the real search that several suites share the first time it runs.
set(end_to_end_tests
    "^(Best|BundledLists|CheckRealRun|EmitRealRun|Exhaustive|Failures|Prgs1CommandLine|Resume)\\."
    "^(RunSearchScript|SbtoolProgram|Status|Versions|ClusterJobs|Lists/ClusterSearch)\\."
    "^SbtoolSearch\\.(SameResultsWithOneAndSeveralThreads|RaisedLimitsReachWhatTheDefaultsCannot)$"
    "^SbtoolSearch\\.CtrlCLeavesCompleteRecords$"
    "^Report\\.SeveralFilesNameTheirRecords$" "^ConstructCommand\\."
    "^Find\\.(RaisedMemberReachesWhatTheDefaultsCannot|SameFindingsOnAnyThreadsAndAfterAStop)$" "^FindJobs\\."
    "^Prove\\." "^HtmlReport\\.BrowserShowsHeatMapsAndCircuits$"
    "^Find\\.(MemberKilledWithinItsPassIsNamed|SBoxAndItsInverseShareTheirMembers)$"
    "^Find\\.(ResumeIgnoresEmptyMemberFoldersAndRefusesStrayOnes|RefusesBadOptionsAndDirectories)$"
    "^EveryLanguage/EmitLanguages\\." "^Emit\\.NopsAndRegistersWrittenFirst$"
    "^SearchOutputs\\.TargetListsThatAreNoListsAreRefused$")
set(mpi_tests "^(ClusterJobs|Lists/ClusterSearch|FindJobs)\\.")
set(slow_tests
    "^Lists/ClusterSearch\\.WritesWhatTheSequentialSearchWrites/(ThreeSboxes|OneSbox|Exhaustive)( |$)"
    "^ClusterJobs\\.StoppedJobsLeaveCleanFilesAndGoOn$"
    "^Resume\\.StoppedRunsEndAsIfNeverStopped$"
    "^SbtoolSearch\\.(RaisedLimitsReachWhatTheDefaultsCannot|SameResultsWithOneAndSeveralThreads)$"
    "^Resume\\.RefusesWhatDoesNotMatch$"
    "^Best\\.(RealRunListsEachReachedSboxOnce|JsonHoldsEveryLineWithItsProgram)$"
    "^ParallelSearch\\.(OneSboxTwoPasses|FewSboxesOnePass)$"
    "^Exhaustive\\.CoversWhatGatedPassesReach$" "^ProveAgrees\\.WithARememberingBruteForceAtEight$"
    "^Find\\.(RaisedMemberReachesWhatTheDefaultsCannot|SameFindingsOnAnyThreadsAndAfterAStop)$" "^FindJobs\\."
    "^ClusterJobs\\.ProveStoppedByTimeOrCtrlCGoesOn$" "^Prove\\.BoundsNeverExceedBuiltProgramsAndItsProgramsCheck$"
    # 2 s or more in the optimised build (the figures of one run, in seconds).
    "^Find\\.(ResumeIgnoresEmptyMemberFoldersAndRefusesStrayOnes|ChosenLimitsAndProvenBounds)$"      # 155, 103
    "^Find\\.(SBoxAndItsInverseShareTheirMembers|MemberKilledWithinItsPassIsNamed)$"                  # 64, 60
    "^Find\\.RefusesBadOptionsAndDirectories$"
    "^FindHelpers\\.ShrunkAndConstructiveProgramsInEveryOrder$"  # 39, 73
    "^Construct\\.EveryProgramComputesWhatItClaims$" "^ConstructCommand\\.RecordsPassCheckEmitAndShrink$"  # 37, 77
    "^Beam\\.FindsProgramsShorterThanConstructiveOnesAndNoneBelowTheBound$"                          # 3
    "^Resume\\.(GoesOnFromWithinAPass|OutputThatLostItsEndStartsTheRunAgain)$"                        # 106, 15
    "^Resume\\.RecordsAreNotOverwrittenSilently$"                                                     # 4
    "^ClusterJobs\\.(FailuresEndTheJobWithOneLine|FindStoppedByCtrlCSaysHowToGoOn)$"                 # 11, 9
    "^ClusterJobs\\.ProveGivesTheResultsOfSbtoolProve$"                                               # 6
    "^Lists/ClusterSearch\\.WritesWhatTheSequentialSearchWrites/NothingReached( |$)"                  # 2
    "^LibraryRuns\\.(StoppedRunsGoOnAsIfNeverStopped|ListCopyIsWrittenWholeOrNotAtAll)$"              # 11, 2
    "^Runs\\.(CancelledRunsGoOn|WriteTheKeptOutputs|TwoRunsShareAProcess)$"                          # 9, 7, 4
    "^EveryLanguage/EmitLanguages\\.SelfTestPassesOnEveryInput/(avx2|neon|python|vhdl)( |$)"          # 10, 4, 3, 3
    "^FindNames\\.CodeCompilesAndNamesShowAsWritten$" "^Prove\\.DecidesLengthsInTurnAndGoesOnAfterAStop$"  # 9, 7
    "^HtmlReport\\.BrowserShowsHeatMapsAndCircuits$"                                                  # 5
    "^Status\\.ShownOnATerminalOnly$" "^ProveAgrees\\.WithABruteForceOnRandomSboxes$"                   # 3, 3
    "^Failures\\.(OutputIsSyncedBeforeEveryCheckpoint|Prgs1WriteFault)$")                            # 3, 2

# Whether name matches one of the patterns in the list named by patterns.
function(matches_any name patterns result)
  set(${result} FALSE PARENT_SCOPE)
  foreach(pattern IN LISTS ${patterns})
    if(name MATCHES "${pattern}")
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

foreach(test IN LISTS discovered)
  matches_any("${test}" end_to_end_tests end_to_end)
  matches_any("${test}" slow_tests slow)
  if(end_to_end)
    set(labels end-to-end)
  elseif(NOT slow)
    set(labels unit)
  else()
    set(labels "")
  endif()
  matches_any("${test}" mpi_tests mpi)
  if(mpi)
    list(APPEND labels mpi)
  endif()
  if(slow)
    list(APPEND labels slow)
  endif()
  set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
endforeach()
