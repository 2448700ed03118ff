function testReadPoissonResults(fixture, scratch)
%TESTREADPOISSONRESULTS Checks readPoissonResults on hand-written files.
%   FIXTURE is the result data file of the one-division linear-triangle mesh
%   (4 nodes, 2 elements, 4 Gauss points each); SCRATCH a folder for the
%   variants written here. Any failed check raises an error.

text = fileread(fixture);
readsEveryBlockOfTheFixture(fixture);
alignedAndFreeSpacingReadTheSame(fixture, text, scratch);
alignedBlocksConvertLikeSscanf(scratch);
emptyMeshReadsAsEmptyBlocks(scratch);
badFilesFailWithTheirLine(text, scratch);
fprintf('readPoissonResults: all checks passed\n');
end

function readsEveryBlockOfTheFixture(fixture)
r = readPoissonResults(fixture);
expect(isequal([r.meshSize, r.nOfNodes, r.nOfElements, r.nOfNodesPerElement, ...
                r.nOfGaussPoints, r.nOfGaussPerElement], [1 4 2 3 8 4]), 'fixture counts');
expect(isequal(r.X, [0 0; 1 0; 0 1; 1 1]), 'fixture node coordinates');
expect(isequal(r.T, [1 2 4; 1 4 3]), 'fixture connectivity, 1-based as in the file');
expect(isequal(r.U, [0; 1; 0; 1]) && 1 / r.U(3) == -Inf, 'fixture solution, -0 kept');
expect(isequal(r.Ux, repmat([1 0], 8, 1)) && isequal(1 ./ r.Ux([1 2], 2), [-Inf; Inf]), ...
       'fixture gradients, -0 kept');
expect(isequal(r.X_gaussPoints([2 5 8], :), [0.8 0.2; 0.3333333333333 0.6666666666667; 0.2 0.4]), ...
       'fixture Gauss points, read to the nearest double');
end

function alignedAndFreeSpacingReadTheSame(fixture, text, scratch)
% The same numbers with other spacing (tabs, several spaces, no alignment,
% a final line end) take the general path and must give identical arrays.
free = regexprep(text, '(\d) +(-?\d)', '$1 \t  $2');
free = regexprep(free, '\n +', '\n');
free = [free sprintf('\n')];
expect(~strcmp(free, text), 'free-spacing variant differs from the fixture');
aligned = readPoissonResults(fixture);
spaced = readPoissonResults(writeText(scratch, 'free.dat', free));
expect(isequaln(rmfield(aligned, 'file'), rmfield(spaced, 'file')), ...
       'aligned and free spacing read the same values');
end

function alignedBlocksConvertLikeSscanf(scratch)
% Values of every magnitude and sign the writer can produce, right-aligned
% to one width as the solver writes them, must convert to exactly the
% doubles of a decimal conversion.
rand('seed', 7);
values = [(rand(5000, 2) - 0.5) * 1800; (rand(50, 2) - 0.5) * 1e-13; 0.1 -0.3; 899.99 1e-13];
strings = arrayfun(@(v) sprintf('%.13f', v), values, 'UniformOutput', false);
width = max(cellfun(@numel, strings(:)));
rows = strcat(cellfun(@(s) sprintf('%*s', width, s), strings(:, 1), 'UniformOutput', false), ...
              {' '}, cellfun(@(s) sprintf('%*s', width, s), strings(:, 2), 'UniformOutput', false));
nodes = strjoin(rows.', sprintf('\n'));
n = size(values, 1);
file = writeText(scratch, 'values.dat', sprintf(['h_min 1.0000000000000\nNODES %d\n%s\n' ...
       'NODES_PER_ELEMENT 3\nELEMENTS 0\n\nNODAL_SOLUTION_U %d\n%s\n' ...
       'VELOCITY_VECTORS_AT_GAUSS_POINTS 0\n\nALL_GAUSS_POINTS 0\n'], ...
       n, nodes, n, strjoin(strings(:, 1).', sprintf('\n'))));
r = readPoissonResults(file);
expected = reshape(sscanf(nodes, '%f'), 2, []).';
expect(isequal(r.X, expected) && isequal(signbit(r.X), signbit(expected)), ...
       'aligned node block equals the decimal conversion');
expect(isequal(r.U, expected(:, 1)), 'one-column block equals the decimal conversion');
end

function emptyMeshReadsAsEmptyBlocks(scratch)
file = writeText(scratch, 'empty.dat', sprintf(['h_min 1.0000000000000\nNODES 1\n' ...
       '0.0000000000000 0.0000000000000\nNODES_PER_ELEMENT 3\nELEMENTS 0\n\n' ...
       'NODAL_SOLUTION_U 1\n0.0000000000000\nVELOCITY_VECTORS_AT_GAUSS_POINTS 0\n\n' ...
       'ALL_GAUSS_POINTS 0\n']));
r = readPoissonResults(file);
expect(isequal(size(r.T), [0 3]) && isequal(size(r.Ux), [0 2]) ...
       && isequal(size(r.X_gaussPoints), [0 2]) && r.nOfGaussPerElement == 0, ...
       'a mesh without elements gives empty blocks');
end

function badFilesFailWithTheirLine(text, scratch)
lastLine = find(text == sprintf('\n'), 1, 'last');
cases = {
  'truncated in the last block',  text(1:end - 20), 'line 26: the ALL_GAUSS_POINTS block should hold 8 rows of 2 numbers (16 numbers) but holds 15'
  'truncated after a row',        text(1:lastLine - 1), 'line 26: the ALL_GAUSS_POINTS block should hold 8 rows of 2 numbers (16 numbers) but holds 14'
  'truncated before a keyword',   text(1:strfind(text, 'NODES_PER') - 1), 'line 7: unexpected end of file'
  'empty file',                   '', 'line 1: unexpected end of file'
  'foreign file (VTK)',           sprintf('# vtk DataFile Version 1.0\nRESULTS\nASCII\n'), 'line 1: expected "h_min <mesh size>", found "# vtk DataFile Version 1.0"'
  'misspelt keyword',             strrep(text, 'NODAL_SOLUTION_U', 'NODAL_SOLUTION'), 'line 11: expected "NODAL_SOLUTION_U <count>", found "NODAL_SOLUTION 4"'
  'count that is not a number',   strrep(text, 'ELEMENTS 2', 'ELEMENTS two'), 'line 8: expected "ELEMENTS <count>", found "ELEMENTS two"'
  'more rows than the count',     strrep(text, 'NODES 4', 'NODES 3'), 'line 6: expected "NODES_PER_ELEMENT <count>", found "1.0000000000000 1.0000000000000"'
  'fewer rows than the count',    strrep(text, 'ELEMENTS 2', 'ELEMENTS 3'), 'line 9: the ELEMENTS block should hold 3 rows of 3 numbers (9 numbers) but holds 6'
  'solution count against nodes', strrep(text, 'NODAL_SOLUTION_U 4', 'NODAL_SOLUTION_U 5'), 'line 11: NODAL_SOLUTION_U has 5 entries but NODES has 4'
  'Gauss point counts differ',    strrep(text, 'ALL_GAUSS_POINTS 8', 'ALL_GAUSS_POINTS 7'), 'line 25: ALL_GAUSS_POINTS has 7 entries but VELOCITY_VECTORS_AT_GAUSS_POINTS has 8'
  'text inside a block',          strrep(text, '0.8000000000000 0.6', '0.80000x0000000 0.6'), 'line 28: unexpected text "x0000000 0.6000000000000" in the ALL_GAUSS_POINTS block'
  'text after the last block',    [text sprintf('\nEND')], 'line 34: unexpected text after the ALL_GAUSS_POINTS block'
  'node number out of range',     strrep(text, '1 4 3', '1 4 5'), 'element 2, node 3 is 5, not a node number from 1 to 4'
  'Gauss points per element',     strrep(strrep(text, 'ELEMENTS 2', 'ELEMENTS 3'), '1 4 3', sprintf('1 4 3\n2 4 3')), '8 Gauss points do not divide among 3 elements'
};
for k = 1:size(cases, 1)
  file = writeText(scratch, 'bad.dat', cases{k, 2});
  expectError(@() readPoissonResults(file), 'readPoissonResults:format', ...
              ['readPoissonResults: ' file], cases{k, 3}, cases{k, 1});
end
expectError(@() readPoissonResults(fullfile(scratch, 'missing.dat')), 'readPoissonResults:open', ...
            'readPoissonResults: cannot open', 'missing.dat', 'missing file');
end

% ---------------------------------------------------------------------------
function file = writeText(folder, name, text)
file = fullfile(folder, name);
fid = fopen(file, 'w');
fwrite(fid, text);
fclose(fid);
end

function expect(condition, what)
if ~condition
  error('testReadPoissonResults: FAILED: %s', what);
end
fprintf('ok: %s\n', what);
end

function expectError(call, identifier, prefix, fragment, what)
try
  call();
catch failure
  expect(strcmp(failure.identifier, identifier) && strncmp(failure.message, prefix, numel(prefix)) ...
         && ~isempty(strfind(failure.message, fragment)), ...
         sprintf('%s: "%s"', what, failure.message));
  return
end
expect(false, sprintf('%s: no error', what));
end
