function checkPoissonResults(fileName, expected, pngPrefix)
%CHECKPOISSONRESULTS Checks a solver result data file read with readPoissonResults.
%   EXPECTED holds the counts of the run's mesh: nOfNodes, nOfElements,
%   nOfNodesPerElement, nOfGaussPerElement and meshSize. The model problem's
%   solution is u = x with gradient (1, 0), reproduced to rounding. The plots
%   are then saved under PNGPREFIX and checked as pictures (none when
%   PNGPREFIX is ''). Any failed check raises an error.

r = readPoissonResults(fileName);
fprintf('%s\n', fileName);
checkCounts(r, expected);
checkSolution(r);
checkGaussPointsLieInTheirElements(r);
if ~isempty(pngPrefix)
  checkPlots(r, pngPrefix);
end
fprintf('checkPoissonResults: all checks passed\n');
end

function checkCounts(r, expected)
names = fieldnames(expected);
for k = 1:numel(names)
  expect(r.(names{k}) == expected.(names{k}), ...
         sprintf('%s is %g (expected %g)', names{k}, r.(names{k}), expected.(names{k})));
end
expect(r.nOfGaussPoints == r.nOfElements * r.nOfGaussPerElement, 'Gauss point count');
expect(isequal(size(r.X), [r.nOfNodes 2]) && isequal(size(r.U), [r.nOfNodes 1]) ...
       && isequal(size(r.T), [r.nOfElements r.nOfNodesPerElement]) ...
       && isequal(size(r.Ux), [r.nOfGaussPoints 2]) ...
       && isequal(size(r.X_gaussPoints), [r.nOfGaussPoints 2]), 'array sizes');
expect(numel(unique(r.T(:))) == r.nOfNodes, 'every node belongs to an element');
expect(all(r.X(:) >= 0 & r.X(:) <= 1), 'nodes in the unit square');
end

function checkSolution(r)
tolerance = 1e-9;
solutionError = max(abs(r.U - r.X(:, 1)));
gradientError = max(max(abs(bsxfun(@minus, r.Ux, [1 0]))));
expect(solutionError < tolerance, sprintf('u = x at every node (largest error %.2g)', solutionError));
expect(gradientError < tolerance, ...
       sprintf('grad u = (1, 0) at every Gauss point (largest error %.2g)', gradientError));
end

function checkGaussPointsLieInTheirElements(r)
% Row g of the Gauss point blocks belongs to element ceil(g / Gauss points
% per element): each point must lie within that element's bounding box.
nodesX = reshape(r.X(r.T.', 1), r.nOfNodesPerElement, []);
nodesY = reshape(r.X(r.T.', 2), r.nOfNodesPerElement, []);
owner = ceil((1:r.nOfGaussPoints).' / r.nOfGaussPerElement);
x = r.X_gaussPoints(:, 1);
y = r.X_gaussPoints(:, 2);
inside = x > min(nodesX(:, owner), [], 1).' & x < max(nodesX(:, owner), [], 1).' ...
         & y > min(nodesY(:, owner), [], 1).' & y < max(nodesY(:, owner), [], 1).';
expect(all(inside), sprintf('Gauss points inside their own elements (%d outside)', nnz(~inside)));
end

function checkPlots(r, pngPrefix)
warning('off', 'Octave:gnuplot-graphics');
figures = plotPoissonResults(r, pngPrefix);
colours = get(figures(1), 'Colormap');
close(figures);
solution = imread([pngPrefix '_solution.png']);
gradient = imread([pngPrefix '_gradient.png']);
expect(size(solution, 1) > 200 && size(solution, 2) > 200, 'solution picture size');
% u runs from 0 to 1: both ends of the colour map must be painted.
expect(hasColour(solution, colours(1, :)) && hasColour(solution, colours(end, :)), ...
       'solution picture shows the lowest and the highest colour');
% The arrows are the only blue on white, grey and black: thin and smoothed,
% they blend with the white, so count pixels that are clearly blue.
pixels = double(reshape(gradient, [], 3));
expect(nnz(pixels(:, 3) - pixels(:, 1) > 80) > 100, 'gradient picture shows arrows');
end

function found = hasColour(picture, colour)
pixels = double(reshape(picture, [], 3));
found = any(all(abs(bsxfun(@minus, pixels, round(255 * colour))) <= 8, 2));
end

function expect(condition, what)
if ~condition
  error('checkPoissonResults: FAILED: %s', what);
end
fprintf('ok: %s\n', what);
end
