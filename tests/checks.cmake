# The maintainer's checks, with the tools that they need and the faults that
# each is shown, as cmake/dev-mode.cmake adds them to the tests in developer
# mode; the header of each check's script says what it checks.  Each is a
# call of a function of cmake/dev-mode.cmake, and configure stops at one
# that it cannot read, naming it: words that no keyword takes, a name
# declared twice, or a fault for a check that none declares before it.
#
#   tickrate_check_tool(VARIABLE FILE)
#
# A tool that the checks need, declared before the checks, whose ARGS may
# name it as ${VARIABLE}: the cache variable that holds what configure
# found.  FILE is a program on PATH, or FOLDER/FILE, a library in a folder
# of the library folders, for a check to preload; a check that runs its
# tool by name finds it on PATH, where configure did.  Configure looks for
# each, and stops where one is missing, so that no check is left out on a
# machine that lacks its tool.  Their packages are build dependencies in
# debian/control under the build profile pkg.tickrate.check, which no
# distribution's build names, and which tools/install-deps check gives
# apt-get build-dep.  git is required only in a checkout, where the checks
# that need it run; elsewhere, as in an unpacked tarball, the faults use it
# where it is found.
#
#   tickrate_check(NAME SCRIPT [NEEDS WHAT...] [LABELS LABEL...]
#       [COST SECONDS] [TIMEOUT SECONDS] [PROCESSORS N] [RESOURCE_LOCK NAME]
#       [ARGS WORD...])
#
# The test NAME.  SCRIPT is a path from the top of the tree, run by the
# shell that its first line names, with the ARGS, words of CMake.  NEEDS:
# git, a git checkout, in which git works on the checkout that the command
# line names, whatever a caller or a hook exported (a check that needs git
# is left out of an unpacked tarball); tests, the tests of the product
# (BUILD_TESTING), whose fixtures the check uses.  LABELS: a check labelled
# source judges the source, or packages that debhelper builds with Debian's
# default compiler, so the ci-clang test preset leaves it out, since it
# would repeat the ci preset's run.  COST is the seconds that the check
# takes alone on a developer's machine, as measured by ctest -R '^NAME$'
# -FA '.*' in the ci build, so that ctest starts the costliest first; none
# for a second or less.  The release check's, a fixture's, counts the
# longer of the two that then wait for its tarball.  TIMEOUT is in seconds;
# none for ctest's default.  PROCESSORS is how many processors the check
# takes, as CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL tell what it
# runs; one where none is given.  RESOURCE_LOCK is ctest's: the tests that
# name it, a check and its faults, run one at a time.  ARGS may name,
# besides the tools: source
# and build, the source and build trees; programs, the folder of the
# programs and programs.txt; tarball, the source release that the release
# check leaves; fake, the fake sysconf of the first program (tests); and
# CMAKE_CROSSCOMPILING_EMULATOR, what runs the programs, if anything.  A
# check exits 77 to be skipped.  Every shell script in tests/ is the SCRIPT
# or an ARGS word of a check, or the script of a test of the product (the
# checks check).
#
#   tickrate_fault(NAME CHECK [BUILD configure] SAYS TEXT EDIT COMMAND)
#
# A fault that CHECK, a check declared before it, must fail on, or it is a
# check that cannot fail: the test fault-NAME, which tests/fault.sh runs.
# COMMAND, run by sh, puts the fault into a copy of the source tree, a git
# repository of its own in which the fault is committed; then CHECK's own
# command, with its environment, judges the copy in place of the tree; the
# test has the check's timeout, cost, processors and lock too.  It must fail,
# with a status that is not a skip's, and say TEXT, which shows that it
# failed for the fault.  With BUILD configure, the copy gets a build of its
# own, configured as the build under test is, with nothing built; else the
# command goes on judging with the build under test.  TEXT and COMMAND are
# CMake's bracket arguments, [[...]], which hold any text as it stands, but
# a generator expression, $<...>, which add_test evaluates.  tools/cross
# declares its own faults, which it runs after a run of every processor.

# The tools.
tickrate_check_tool(CLANG_FORMAT_EXECUTABLE clang-format)
tickrate_check_tool(SHELLCHECK_EXECUTABLE shellcheck)
tickrate_check_tool(MANDOC_EXECUTABLE mandoc)
tickrate_check_tool(MAN_EXECUTABLE man)
tickrate_check_tool(DPKG_BUILDPACKAGE_EXECUTABLE dpkg-buildpackage)
tickrate_check_tool(DPKG_PARSECHANGELOG_EXECUTABLE dpkg-parsechangelog)
tickrate_check_tool(DH_EXECUTABLE dh)
tickrate_check_tool(LINTIAN_EXECUTABLE lintian)
tickrate_check_tool(VALGRIND_EXECUTABLE valgrind)
tickrate_check_tool(CLANGXX_EXECUTABLE clang++)
tickrate_check_tool(EATMYDATA_EXECUTABLE eatmydata)
tickrate_check_tool(JQ_EXECUTABLE jq)
# The autopkgtests check compiles its builds through it.
tickrate_check_tool(CCACHE_EXECUTABLE ccache)
# The README's commands for a distribution's package start its changelog.
tickrate_check_tool(DCH_EXECUTABLE dch)
# faketime's own command needs POSIX shared memory, which a user in a plain
# chroot may not have (/dev/shm a folder of root's); its library, preloaded
# as its manual allows, needs none.
tickrate_check_tool(LIBFAKETIME_LIBRARY faketime/libfaketime.so.1)
tickrate_check_tool(GIT_EXECUTABLE git)

# The checks, each with its faults.
tickrate_check(ci-run tests/ci-run.sh LABELS source ARGS ${source})
  tickrate_fault(ci-run-first-part-alone ci-run
      SAYS [[the calls]]
      EDIT [[sed -i 's/sh -c "$test_command"/sh -c "${test_command%% \&\&*}"/' .ci/run]])
  tickrate_fault(ci-run-skips-unheeded ci-run
      SAYS [[skipping: readme-ci): exited 0]]
      EDIT [[sed -i '/^sh tests.skips.sh /d' .ci/run]])
tickrate_check(configure tests/configure.sh LABELS source COST 5 TIMEOUT 120
    ARGS ${build} ${CLANGXX_EXECUTABLE})
  tickrate_fault(configure-says-nothing configure
      SAYS [[No build type given]]
      EDIT [[sed -i '/No build type given/d' CMakeLists.txt]])
tickrate_check(manpage tests/manpage.sh LABELS source
    ARGS ${source}/man/tickrate.1)
  tickrate_fault(manpage-paragraph-after-heading manpage
      SAYS [[skipping paragraph macro: PP after SH]]
      EDIT [[sed -i '/^.SH DESCRIPTION$/a .PP' man/tickrate.1]])
  tickrate_fault(manpage-undefined-macro manpage
      SAYS [['XX' not defined]]
      EDIT [[sed -i '/^.SH DESCRIPTION$/a .XX fault' man/tickrate.1]])
tickrate_check(package tests/package.sh LABELS source COST 4 TIMEOUT 300
    ARGS ${build} ${programs}/programs.txt)
  tickrate_fault(package-lintian-warning package
      SAYS [[priority-extra-is-replaced-by-priority-optional]]
      EDIT [[sed -i 's/^Priority: optional$/Priority: extra/' debian/control]])
  tickrate_fault(package-not-multi-arch package
      SAYS [[Multi-Arch]]
      EDIT [[sed -i '0,/^Multi-Arch: foreign$/{/^Multi-Arch: foreign$/d}' debian/control]])
  tickrate_fault(readme-old-needs package
      SAYS [[README.md: what tickrate needs]]
      EDIT [[sed -i 's/needs only `libc6`/needs `libc6` and `libstdc++6`/' README.md]])
tickrate_check(presets tests/presets.sh LABELS source COST 2 TIMEOUT 120
    ARGS ${source} ${build})
  tickrate_fault(presets-no-tests-ignored presets
      SAYS [[passes where it finds no test]]
      EDIT [[sed -i 's/"noTestsAction": "error"/"noTestsAction": "ignore"/' CMakePresets.json]])
tickrate_check(startup-budget bench/startup TIMEOUT 120
    ARGS --budget ${programs} ${CMAKE_CROSSCOMPILING_EMULATOR})
  tickrate_fault(startup-budget-loose startup-budget
      SAYS [[start-up budget, 3.00, is 5% or more over]]
      EDIT [[sed -i '/^x86_64 /s/ 1[.]08 / 3.00 /' tools/processors]])
tickrate_check(startup-over-budget tests/startup-over-budget.sh LABELS source TIMEOUT 120
    ARGS ${programs} ${CMAKE_CROSSCOMPILING_EMULATOR})
  tickrate_fault(over-budget-passes startup-over-budget
      SAYS [[the status]]
      EDIT [[sed -i '1a exit 0' bench/startup]])
tickrate_check(release tests/release.sh NEEDS git LABELS source COST 24 TIMEOUT 300
    ARGS ${build} ${GIT_EXECUTABLE} ${build}/release)
tickrate_check(release-packages tests/release-packages.sh NEEDS git LABELS source COST 22 TIMEOUT 600
    ARGS ${build} ${tarball} ${LIBFAKETIME_LIBRARY})
tickrate_check(release-quilt tests/release-quilt.sh NEEDS git LABELS source COST 19 TIMEOUT 600
    ARGS ${build} ${tarball} ${EATMYDATA_EXECUTABLE})
# The release check leaves the tarball for the two that build packages from
# it, which then run beside each other and beside the rest.
if(TEST release)
  set_tests_properties(release PROPERTIES FIXTURES_SETUP tickrate_tarball)
  set_tests_properties(release-packages release-quilt PROPERTIES
      FIXTURES_REQUIRED tickrate_tarball)
endif()
tickrate_check(release-refusals tests/release-refusals.sh NEEDS git LABELS source COST 3 TIMEOUT 300
    ARGS ${build} ${GIT_EXECUTABLE})
  tickrate_fault(release-refusals-go-on release-refusals
      SAYS [[went on]]
      EDIT [[sed -i 's/message(FATAL_ERROR/message(WARNING/' cmake/changelog.cmake]])
  tickrate_fault(release-refusals-news-unread release-refusals
      SAYS [[with NEWS out of step]]
      EDIT [[sed -i 's/if(NOT entry STREQUAL/if(FALSE AND entry STREQUAL/' cmake/changelog.cmake]])
tickrate_check(shellcheck tests/shellcheck.sh NEEDS git LABELS source COST 3
    ARGS ${source} ${GIT_EXECUTABLE})
  tickrate_fault(shellcheck-unquoted shellcheck
      SAYS [[SC2086]]
      EDIT [[echo 'echo $1' >>tools/readme-commands]])
tickrate_check(format tests/format.sh NEEDS git LABELS source
    ARGS ${source} ${GIT_EXECUTABLE} ${CLANG_FORMAT_EXECUTABLE})
  tickrate_fault(format-misformatted-line format
      SAYS [[code should be clang-formatted]]
      EDIT [[sed -i '$a int  fault() {}' src/tickrate.cpp]])
tickrate_check(executable tests/executable.sh NEEDS git LABELS source
    ARGS ${source} ${GIT_EXECUTABLE})
tickrate_check(readme-install tests/readme-install.sh NEEDS git LABELS source COST 1 TIMEOUT 120
    ARGS ${source} ${GIT_EXECUTABLE})
  tickrate_fault(readme-install-into-sbin readme-install
      SAYS [[tickrate printed 'status 127']]
      EDIT [[sed -i 's/RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}/RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR}/' cmake/install-rules.cmake]])
  tickrate_fault(readme-old-uninstall-status readme-install
      SAYS [[the uninstall's status]]
      EDIT [[sed -i 's/uninstall exits 123/uninstall exits 1/' README.md]])
  tickrate_fault(readme-old-staged-path readme-install
      SAYS [[README.md's /home/me/stage/relp]]
      EDIT [[sed -i 's#/home/me/stage/home/me/relp#/home/me/stage/relp#' README.md]])
tickrate_check(checks tests/checks.sh LABELS source
    ARGS ${source} ${build} ${JQ_EXECUTABLE})
  tickrate_fault(checks-unrun-script checks
      SAYS [[tests/unrun.sh: no test runs it]]
      EDIT [[echo '#!/bin/sh' >tests/unrun.sh]])
  tickrate_fault(checks-missing-script checks
      SAYS [[runs tests/manpage.sh, which]]
      EDIT [[rm tests/manpage.sh]])
  tickrate_fault(checks-failure-as-skip checks BUILD configure
      SAYS [[startup-budget is skipped by the status 1]]
      EDIT [[echo 'set_tests_properties(startup-budget PROPERTIES SKIP_RETURN_CODE 1)' >>cmake/dev-mode.cmake]])
tickrate_check(tables tests/tables.sh NEEDS tests LABELS source
    ARGS ${source} ${build} ${CMAKE_CTEST_COMMAND})
  tickrate_fault(tables-processor-unparsed tables
      SAYS [[m68k m68k m68k-linux-gnu qemu-m68k: not NAME]]
      EDIT [[echo 'm68k m68k m68k-linux-gnu qemu-m68k' >>tools/processors]])
  tickrate_fault(tables-unknown-suite tables
      SAYS [[sdi ci armm64 no-such-tag:]]
      EDIT [[echo 'sdi ci armm64 no-such-tag' >>tools/fresh-debian.d/suites]])
  tickrate_fault(tables-unknown-lintian-tag tables
      SAYS [[names the lintian tag no-such-tag]]
      EDIT [[awk -v tag=no-such-tag -v comma=, '!/^#/ && NF { $4 = $4 ~ /^-$/ ? tag : $4 comma tag } 1' tools/fresh-debian.d/suites >suites && mv suites tools/fresh-debian.d/suites]])
  tickrate_fault(tables-unknown-skip-place tables
      SAYS [[*-sidd* matches no place]]
      EDIT [[echo '*-sidd*  Nonexistent[.]Case/.*  no such suite' >>tests/skips]])
  tickrate_fault(tables-unknown-skip-test tables
      SAYS [[Nonexistent[.]Case/.* matches no test]]
      EDIT [[echo 'ci  Nonexistent[.]Case/.*  no such test' >>tests/skips]])
tickrate_check(verdicts tests/verdicts.sh LABELS source
    ARGS ${source}/tests/lib.sh ${source}/tests/skips.sh)
  tickrate_fault(verdicts-fail-counts-nothing verdicts
      SAYS [[verdict, after a fail: exited 0]]
      EDIT [[sed -i 's/failures + 1/failures/' tests/lib.sh]])
  tickrate_fault(verdicts-skips-unheeded verdicts
      SAYS [[an unexpected skip: exited 0]]
      EDIT [[sed -i 's/if (bad) exit 1/if (0) exit 1/' tests/skips.sh]])
  tickrate_fault(verdicts-skips-unread verdicts
      SAYS [[the skips expected: exited 1]]
      EDIT [[sed -i 's/<skipped /<never /' tests/skips.sh]])
tickrate_check(docs tests/docs.sh NEEDS tests LABELS source
    ARGS ${source} ${programs} ${fake} ${build})
  tickrate_fault(readme-old-sample docs
      SAYS [[README.md: the sample]]
      EDIT [[sed -i 's/^ticks: 100$/tick rate: 100/' README.md]])
  tickrate_fault(readme-old-table-row docs
      SAYS [[README.md: the table's row for a rate]]
      EDIT [[sed -i 's/`ticks: `, the rate/`tick rate: `, the rate/' README.md]])
  tickrate_fault(readme-old-failure-row docs
      SAYS [[README.md: the table's row for the failure]]
      EDIT [[sed -i 's/`Error retrieve clock tick count`/`Error retrieving the clock tick count`/' README.md]])
  tickrate_fault(readme-old-script docs
      SAYS [[README.md: its script, for a rate]]
      EDIT [[sed -i 's/"ticks: "/"tick rate: "/' README.md]])
  tickrate_fault(man-old-line docs
      SAYS [[man/tickrate.1: OUTPUT's line]]
      EDIT [[sed -i 's/^.BI "ticks: " rate$/.BI "tick rate: " rate/' man/tickrate.1]])
  tickrate_fault(man-old-failure-text docs
      SAYS [[man/tickrate.1: OUTPUT's failure text]]
      EDIT [[sed -i 's/^.B Error retrieve clock tick count$/.B Error retrieving the clock tick count/' man/tickrate.1]])
  tickrate_fault(man-old-sample docs
      SAYS [[man/tickrate.1: the sample]]
      EDIT [[sed -i 's/^ticks: 100$/tick rate: 100/' man/tickrate.1]])
  tickrate_fault(man-old-sed docs
      SAYS [[man/tickrate.1: the example that reads the rate]]
      EDIT [[sed -i 's#s/^ticks: //p#s/^tick rate: //p#' man/tickrate.1]])
  tickrate_fault(docs-emulated-one-left-out docs
      SAYS [[the documents' processors under emulation]]
      EDIT [[find . -maxdepth 1 -name '*.md' -exec sed -i 's/ mipsel, / /' {} +]])
  tickrate_fault(docs-other-startup-figure docs
      SAYS [[the start-up figure]]
      EDIT [[find . -maxdepth 1 -name '*.md' -exec sed -i 's/within [0-9]*% of/within 5% of/' {} +]])
  tickrate_fault(readme-old-full-status docs
      SAYS [[README.md: the table's row for output that cannot be written]]
      EDIT [[sed -i '/says why/s/ 1 / 2 /' README.md]])
  tickrate_fault(packaging-old-cmake docs
      SAYS [[PACKAGING.md: the CMake that a build needs]]
      EDIT [[sed -i 's/CMake 3.25 or later/CMake 3.20 or later/' PACKAGING.md]])
  tickrate_fault(packaging-unknown-option docs
      SAYS [[PACKAGING.md: -DTICKRATE_HARDEN is no variable]]
      EDIT [[sed -i 's/-DTICKRATE_HARDENING=OFF/-DTICKRATE_HARDEN=OFF/' PACKAGING.md]])
  tickrate_fault(man-old-exit-status docs
      SAYS [[man/tickrate.1: EXIT STATUS, for output that could not be written]]
      EDIT [[sed -i 's/^It exits 1 when/It exits 2 when/' man/tickrate.1]])
  tickrate_fault(man-old-signal-status docs
      SAYS [[man/tickrate.1: DIAGNOSTICS, the statuses that SIGPIPE]]
      EDIT [[sed -i 's/^status 141 or 153,/status 141 or 152,/' man/tickrate.1]])
  tickrate_fault(man-old-diagnostic docs
      SAYS [[man/tickrate.1: DIAGNOSTICS, the sample]]
      EDIT [[sed -i 's/^tickrate: write error: No space/tickrate: error: No space/' man/tickrate.1]])
  tickrate_fault(man-old-written-status docs
      SAYS [[man/tickrate.1: EXIT STATUS, for output written]]
      EDIT [[sed -i 's/^exits 0 when it has written/exits 2 when it has written/' man/tickrate.1]])
  tickrate_fault(man-old-diagnostic-status docs
      SAYS [[man/tickrate.1: DIAGNOSTICS, the status]]
      EDIT [[sed -i 's/and the exit status is 1:/and the exit status is 2:/' man/tickrate.1]])
# It builds the tests of the product and runs their table, as a testbed
# does, and so does each of its faults: with two processors it takes half
# the time alone, and the jobs of a preset beside it leave it those two,
# which holds its timeout on a loaded machine.  Its runs share a folder of
# the build and a compiler cache, one at a time.
tickrate_check(autopkgtests tests/autopkgtests.sh LABELS source COST 60 TIMEOUT 300 PROCESSORS 2
    RESOURCE_LOCK tickrate_autopkgtests
    ARGS ${source} ${programs} ${build} ${CCACHE_EXECUTABLE})
  tickrate_fault(autopkgtests-flaky autopkgtests
      SAYS [[the restrictions of alone: got 'skippable, flaky']]
      EDIT [[sed -i 's/^Restrictions: skippable$/Restrictions: skippable, flaky/' debian/tests/control]])
  tickrate_fault(installed-verdict-echoed autopkgtests
      SAYS [[another text: the status]]
      EDIT [[sed -i 's/^verdict installed$/echo installed/' debian/tests/installed]])
  tickrate_fault(product-tests-own-programs autopkgtests
      SAYS [[its table failing none]]
      EDIT [[sed -i 's/-DTICKRATE_TEST_PROGRAMS_DIR=[^ ]* //' debian/tests/product-tests]])
  tickrate_fault(toolchain-callers-programs autopkgtests
      SAYS [[not judging its own build alone]]
      EDIT [[sed -i 's/-DTICKRATE_TEST_PROGRAMS_DIR= /-DTICKRATE_TEST_PROGRAMS_DIR=$TICKRATE_TEST_PROGRAMS_DIR /' debian/tests/toolchain]])
  tickrate_fault(toolchain-files-unlabelled autopkgtests
      SAYS [[its NeedsLibcAlone cases failing none]]
      EDIT [[sed -i '/^set(toolchain_rows /s/EachProgram/NoProgram/' tests/CMakeLists.txt]])
