# fish completion for vesk, the terminal front end of Vesk Compare.
set -l commands run compare report languages
complete -c vesk -f
complete -c vesk -n "not __fish_seen_subcommand_from $commands" -a run -d 'Run one job'
complete -c vesk -n "not __fish_seen_subcommand_from $commands" -a compare -d 'Compare two files'
complete -c vesk -n "not __fish_seen_subcommand_from $commands" -a report -d 'Sum the reports of shards'
complete -c vesk -n "not __fish_seen_subcommand_from $commands" -a languages -d 'List the languages and their tools'
complete -c vesk -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version'
complete -c vesk -s h -l help -d 'Show the options'

set -l run "__fish_seen_subcommand_from run"
complete -c vesk -n $run -s g -l gen -rF -d Generator
complete -c vesk -n $run -s s -l std -rF -d 'Reference program'
complete -c vesk -n $run -s p -l prog -rF -d 'Program under test'
complete -c vesk -n $run -s i -l input -rF -d 'Input file name'
complete -c vesk -n $run -s o -l output -rF -d 'Output file name'
complete -c vesk -n $run -s t -l time-limit -x -a '(seq 1 20)' -d 'CPU-time limit, seconds'
complete -c vesk -n $run -s w -l ignore-spaces -d 'Compare with blanks ignored'
complete -c vesk -n $run -s n -l max-trials -x -d 'Stop after N agreeing trials'
complete -c vesk -n $run -s j -l jobs -x -d 'Trials at once (0: one per core)'
complete -c vesk -n $run -l float -x -d 'Numbers agree within EPS, absolute or relative'
complete -c vesk -n $run -l float-abs -x -d 'Numbers agree within EPS, absolute'
complete -c vesk -n $run -l float-rel -x -d 'Numbers agree within EPS times the reference'
complete -c vesk -n $run -l checker -rF -d 'Program that judges the answer'
complete -c vesk -n $run -l stdio -d 'Programs read standard input and print'
complete -c vesk -n $run -l runtime-errors -d 'Fail a program that crashed or exited non-zero'
complete -c vesk -n $run -l no-runtime-errors -d 'Judge only the answers'
complete -c vesk -n $run -l cxxflags -x -d 'Flags for g++'
complete -c vesk -n $run -l cflags -x -d 'Flags for gcc'
complete -c vesk -n $run -l sanitize -d 'Build C and C++ sources with the sanitizers'
complete -c vesk -n $run -l python -xa '(__fish_complete_command)' -d 'Interpreter of .py scripts'
complete -c vesk -n $run -s d -l details -d 'Keep both answers, say where they differ'
complete -c vesk -n $run -l memory -x -d 'Memory limit, MiB'
complete -c vesk -n $run -l wall -x -d 'Wall-clock limit, seconds'
complete -c vesk -n $run -l output-limit -x -d 'Most MiB a program may write into a file'
complete -c vesk -n $run -l seed-arg -d "Pass the trial's seed to the generator"
complete -c vesk -n $run -l seed -x -d 'First seed'
complete -c vesk -n $run -l stats -d 'Print what each program cost'
complete -c vesk -n $run -l shrink -d 'Shrink a failing input'
complete -c vesk -n $run -l shrink-time -x -d 'Seconds to shrink for'
complete -c vesk -n $run -l validator -rF -d 'Program that judges every input'
complete -c vesk -n $run -l save-cases -x -a '(__fish_complete_directories)' -d 'Folder for failing cases'
complete -c vesk -n $run -l replay -x -a '(__fish_complete_directories)' -d 'Folder of cases to run first'
complete -c vesk -n $run -l interactor -rF -d 'Program each program converses with'
complete -c vesk -n $run -l shard -x -d 'Run the Kth of N shards of the seeds (K/N)'
complete -c vesk -n $run -l report -rF -d 'Write a JSON report when the job ends (- for standard output)'
complete -c vesk -n $run -s q -l quiet -d 'No progress display'

set -l report "__fish_seen_subcommand_from report"
complete -c vesk -n $report -F

set -l compare "__fish_seen_subcommand_from compare"
complete -c vesk -n $compare -F
complete -c vesk -n $compare -s w -l ignore-spaces -d 'Compare with blanks ignored'
complete -c vesk -n $compare -l float -x -d 'Numbers agree within EPS, absolute or relative'
complete -c vesk -n $compare -l float-abs -x -d 'Numbers agree within EPS, absolute'
complete -c vesk -n $compare -l float-rel -x -d 'Numbers agree within EPS times the reference'
